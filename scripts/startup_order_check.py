#!/usr/bin/env python3
"""Names the start-up order patterns that a link matched with nothing.

  startup_order_check.py PROGRAM.map [PROGRAM.map ...]

Each map comes from a provider linked with cmake/startup_order.ld
(PROVIDER_LINK_MAP=ON). The linker skips a pattern that matches no input
section without a word, so a renamed file or function drops out of the
start-up order and start-up slows a little. A pattern counts as matched when
any one map shows an input section under it; the script names the others in a
warning that says which step rewrites the list (scripts/startup-order.sh) and
still succeeds: new code leaves some patterns stale in every change, and
whether start-up still meets its goal is the start-up benchmark's figure to
tell. A map without the order's output section fails: the program was not
linked with the list at all.
"""
import re
import sys

OUTPUT_SECTION = ".text.hot"


def statements(map_path):
    """(pattern, matched) for each input-section statement of the output
    section, in order; None when the map has no such section."""
    found = None
    current = None
    in_memory_map = False
    with open(map_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not in_memory_map:
                in_memory_map = line.startswith("Linker script and memory map")
                continue
            if found is None:
                if line.split(" ", 1)[0] == OUTPUT_SECTION:
                    found = []
                continue
            if line and not line.startswith(" "):
                break  # the next output section
            if re.match(r"^ \*(?!fill\*)\S", line):
                current = [line.strip(), False]
                found.append(current)
            elif current and re.match(r"^ \.\S", line):
                current[1] = True
    return found


def main(maps):
    if not maps:
        sys.exit(__doc__)
    matched = {}
    for path in maps:
        found = statements(path)
        if found is None:
            sys.exit(f"{path}: no {OUTPUT_SECTION} output section: not linked with cmake/startup_order.ld")
        for pattern, hit in found:
            matched[pattern] = matched.get(pattern, False) or hit
    unmatched = [p for p, hit in matched.items() if not hit]
    if unmatched:
        print(f"warning: cmake/startup_order.ld: {len(unmatched)} of {len(matched)} patterns match nothing in "
              f"{', '.join(maps)}: the list predates this code; scripts/startup-order.sh rewrites it "
              f"from a traced start:")
        for p in unmatched:
            print(f"  {p}")
        return
    print(f"cmake/startup_order.ld: all {len(matched)} patterns match")


if __name__ == "__main__":
    main(sys.argv[1:])
