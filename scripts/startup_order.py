#!/usr/bin/env python3
"""Writes the linker script that gathers a provider's start-up code.

  startup_order.py --map PROGRAM.map [--map ...] CALLGRIND_OUT... > cmake/startup_order.ld

The callgrind outputs (run with --demangle=no) name every function a traced
start ran; the link maps (written with --no-demangle) tell which input
section holds each. Sections of their own (-ffunction-sections) are named by
section alone; archive members built without them by member and section.
"""
import argparse
import re
import sys

# Section names that say nothing of the function inside: these need their file.
GENERIC_SECTIONS = {".text", ".text.startup", ".text.unlikely", ".text.hot", ".text.exit"}
# A function's own section: .text.<name>, or the compiler's kind before the
# name (static initialisers in .text.startup.<name>, cold parts in
# .text.unlikely.<name>).
OWN_SECTION = re.compile(r"^\.text\.(?:(?:startup|unlikely|hot|exit)\.)?(.+)$")


def own_name(section):
    """The function a section of its own holds; None for a generic one."""
    if section in GENERIC_SECTIONS:
        return None
    m = OWN_SECTION.match(section)
    return m.group(1) if m else None

HEADER = """\
/* The code a provider runs to start, answer its first schema and shut down,
   gathered ahead of the rest of the text so that the kernel maps few pages
   of it. Written by scripts/startup-order.sh from a traced start; see
   cmake/provider_program.cmake. Patterns a build does not match are ignored. */
SECTIONS
{
  .text.hot :
  {
    PROVIDE_HIDDEN(provider_startup_text_begin = .);
"""
FOOTER = """\
    PROVIDE_HIDDEN(provider_startup_text_end = .);
  }
}
INSERT BEFORE .text;
"""


def executed_functions(paths):
    names = set()
    for path in paths:
        with open(path, errors="replace") as f:
            for line in f:
                m = re.match(r"^c?fn=\(\d+\) (.+)$", line)
                if m:
                    names.add(m.group(1).strip())
    return names


def input_sections(map_path):
    """Yields (section, file, [symbols]) for the text input sections of a GNU ld map."""
    in_memory_map = False
    section = None
    pending = None  # a section name whose address line follows
    with open(map_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_memory_map:
                in_memory_map = line.startswith("Linker script and memory map")
                continue
            m = re.match(r"^ (\.text\S*)(?:\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S.*))?$", line)
            if m:
                if section:
                    yield section
                section = None
                if m.group(2):
                    section = (m.group(1), m.group(2).strip(), [])
                else:
                    pending = m.group(1)
                continue
            m = re.match(r"^\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S.*)$", line)
            if m and pending:
                section = (pending, m.group(1).strip(), [])
                pending = None
                continue
            pending = None
            m = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)$", line)
            if m and section:
                section[2].append(m.group(1))
                continue
            if line.startswith(" ") and not line.startswith("  ") and section:
                yield section
                section = None
        if section:
            yield section


def pattern(section, path):
    if section not in GENERIC_SECTIONS:
        return f"*({section})"
    m = re.match(r"^(?:.*/)?([^/(]+\.a)\((.+)\)$", path)
    if m:
        return f"*{m.group(1)}:{m.group(2)}({section})"
    return f"*{path.rsplit('/', 1)[-1]}({section})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", action="append", required=True)
    parser.add_argument("callgrind", nargs="+")
    args = parser.parse_args()
    executed = executed_functions(args.callgrind)
    patterns = []
    seen = set()
    for map_path in args.map:
        for section, path, symbols in input_sections(map_path):
            own = own_name(section)
            if own in executed or any(s in executed for s in symbols):
                p = pattern(section, path)
                if p not in seen:
                    seen.add(p)
                    patterns.append(p)
    if not patterns:
        sys.exit("no executed function was found in the maps")
    sys.stdout.write(HEADER + "".join(f"    {p}\n" for p in patterns) + FOOTER)


if __name__ == "__main__":
    main()
