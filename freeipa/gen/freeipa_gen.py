#!/usr/bin/env python3
"""Generates the client library's C++ for one API level from .api files.

Usage: freeipa_gen.py --level 2.254 --out DIR FILE.api...
Writes DIR/include/freeipa/client.h (everything), client_class.h (the Client
class alone), DIR/include/freeipa/api/<family>.h (records and method bodies),
DIR/include/freeipa/api/<family>_records.h,
DIR/src/<family>.cpp, DIR/src/commands.cpp and DIR/src/gen_tables.h; a file
whose content has not changed is left alone, so rebuilds stay small.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import api_model  # noqa: E402
import emit_cpp  # noqa: E402


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--level", required=True, choices=api_model.LEVELS)
    ap.add_argument("--out", required=True)
    ap.add_argument("--strict", action="store_true",
                    help="fail instead of leaving out blocks with unknown words")
    ap.add_argument("--list-families", action="store_true",
                    help="print the family names and stop")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args(argv)
    warnings = []
    try:
        families = api_model.load(args.files, args.level, warnings)
    except (api_model.ApiError, OSError) as e:
        print(f"freeipa_gen: {e}", file=sys.stderr)
        return 1
    for w in warnings:
        print(f"freeipa_gen: warning: {w}", file=sys.stderr)
    if warnings and args.strict:
        return 1
    if args.list_families:
        print("\n".join(f.name for f in families))
        return 0
    em = emit_cpp.Emitter(families, args.level)
    inc = os.path.join(args.out, "include", "freeipa")
    src = os.path.join(args.out, "src")
    try:
        sources = {os.path.join(src, f"{fam.name}.cpp"): em.family_source(fam) for fam in families}
    except ValueError as e:
        print(f"freeipa_gen: {e}", file=sys.stderr)
        return 1
    write_if_changed(os.path.join(inc, "client.h"), em.client_header())
    write_if_changed(os.path.join(inc, "client_class.h"), em.client_class_header())
    write_if_changed(os.path.join(src, "gen_tables.h"), em.tables_header())
    write_if_changed(os.path.join(src, "commands.cpp"), em.commands_source())
    for fam in families:
        write_if_changed(os.path.join(inc, "api", f"{fam.name}.h"), em.family_header(fam))
        write_if_changed(os.path.join(inc, "api", f"{fam.name}_records.h"), em.records_header(fam))
    for path, text in sources.items():
        write_if_changed(path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
