#!/usr/bin/env python3
"""startup_order.py and startup_order_check.py against small GNU ld maps."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# Input sections as GNU ld writes them: short names on one line, long ones
# wrapped onto the next; a member's globals listed under its section; the
# discarded sections before the memory map must not count.
MAP = """\
Discarded input sections

 .text._Z4usedv
                0x0000000000000000       0x10 lib/libown.a(gone.o)

Linker script and memory map

.text           0x0000000000001000     0x4000
 .text          0x0000000000001000      0x200 /usr/lib/x86_64-linux-gnu/libgrpc.a(call.cc.o)
                0x0000000000001000                grpc_call_start_batch
                0x0000000000001100                grpc_call_unref
 .text          0x0000000000001200      0x100 /usr/lib/x86_64-linux-gnu/libgrpc.a(cold.cc.o)
                0x0000000000001200                grpc_never_called
 .text._ZN6plugin9transport5ServeEv
                0x0000000000001300       0x40 plugin/transport/libplugin_transport.a(serve.cpp.o)
                0x0000000000001300                _ZN6plugin9transport5ServeEv
 .text._Z4usedv
                0x0000000000001340       0x10 lib/libown.a(kept.o)
 .text._Z6unusedv
                0x0000000000001350       0x10 lib/libown.a(kept.o)
 .text.startup  0x0000000000001360       0x30 brackenfold/CMakeFiles/brackenfold.dir/main.cpp.o
                0x0000000000001360                main
 .text.startup._GLOBAL__sub_I_unity_0_cxx.cxx
                0x0000000000001390       0x20 lib/libown.a(unity_0_cxx.cxx.o)
 .text.startup._GLOBAL__sub_I_unity_1_cxx.cxx
                0x00000000000013b0       0x20 lib/libown.a(unity_1_cxx.cxx.o)
 *fill*         0x00000000000013d0       0x10
"""

CALLGRIND = """\
fn=(1) grpc_call_unref
cfn=(2) _ZN6plugin9transport5ServeEv
fn=(3) main
cfn=(4) _Z4usedv
fn=(5) memcpy
fn=(6) _GLOBAL__sub_I_unity_0_cxx.cxx
"""


class StartupOrderTest(unittest.TestCase):
    def run_script(self, map_text, callgrind_text):
        with tempfile.TemporaryDirectory() as d:
            map_path = os.path.join(d, "p.map")
            trace = os.path.join(d, "p.out")
            with open(map_path, "w") as f:
                f.write(map_text)
            with open(trace, "w") as f:
                f.write(callgrind_text)
            return subprocess.run([sys.executable, os.path.join(HERE, "startup_order.py"), "--map", map_path, trace],
                                  capture_output=True, text=True)

    def test_lists_the_sections_that_ran_by_name_or_by_member(self):
        result = self.run_script(MAP, CALLGRIND)
        self.assertEqual(result.returncode, 0, result.stderr)
        patterns = [line.strip() for line in result.stdout.splitlines() if line.startswith("    *")]
        self.assertEqual(patterns, [
            "*libgrpc.a:call.cc.o(.text)",
            "*(.text._ZN6plugin9transport5ServeEv)",
            "*(.text._Z4usedv)",
            "*main.cpp.o(.text.startup)",
            # A static initialiser in its own section, whose (local) name
            # the map does not list: named by its section alone.
            "*(.text.startup._GLOBAL__sub_I_unity_0_cxx.cxx)",
        ])
        self.assertIn("INSERT BEFORE .text;", result.stdout)
        self.assertNotIn("/", "".join(patterns))

    def test_fails_when_nothing_that_ran_is_in_the_map(self):
        result = self.run_script(MAP, "fn=(1) memcpy\n")
        self.assertNotEqual(result.returncode, 0)


# A link with the start-up order: each statement of the script, then the
# input sections it took (none for a stale pattern).
def linked_map(matched_by):
    lines = ["Linker script and memory map", "",
             ".text.hot       0x0000000000001000      0x100",
             "                0x0000000000001000                PROVIDE (provider_startup_text_begin = .)"]
    for statement in ("*main.cpp.o(.text.startup)", "*(.text._Z4usedv)", "*gone.cpp.o(.text)"):
        lines.append(f" {statement}")
        if statement in matched_by:
            lines += [" .text._Z4usedv" if "_Z4usedv" in statement else " .text.startup",
                      "                0x0000000000001000       0x10 lib/libown.a(kept.o)"]
    lines += [" *fill*         0x0000000000001090       0x10", "",
              ".text           0x0000000000002000     0x4000"]
    return "\n".join(lines) + "\n"


class StartupOrderCheckTest(unittest.TestCase):
    def check(self, *maps):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for i, text in enumerate(maps):
                paths.append(os.path.join(d, f"p{i}.map"))
                with open(paths[-1], "w") as f:
                    f.write(text)
            return subprocess.run([sys.executable, os.path.join(HERE, "startup_order_check.py"), *paths],
                                  capture_output=True, text=True)

    def test_warns_of_patterns_that_no_program_matched_and_names_the_step(self):
        result = self.check(linked_map({"*main.cpp.o(.text.startup)"}), linked_map({"*(.text._Z4usedv)"}))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("warning: cmake/startup_order.ld: 1 of 3 patterns match nothing", result.stdout)
        self.assertIn("scripts/startup-order.sh rewrites it", result.stdout)
        self.assertIn("  *gone.cpp.o(.text)", result.stdout)
        self.assertNotIn("*fill*", result.stdout)

    def test_passes_when_every_pattern_matched_somewhere(self):
        result = self.check(linked_map({"*main.cpp.o(.text.startup)", "*gone.cpp.o(.text)"}),
                            linked_map({"*(.text._Z4usedv)"}))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("warning", result.stdout)

    def test_fails_on_a_map_linked_without_the_order(self):
        result = self.check(MAP)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not linked with cmake/startup_order.ld", result.stderr)


if __name__ == "__main__":
    unittest.main()
