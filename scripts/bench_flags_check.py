#!/usr/bin/env python3
"""Fails when code a benchmark runs is compiled unoptimised.

  bench_flags_check.py NINJA BUILD_DIR TARGET [TARGET ...]

Test code compiles at -O0 (cmake/test_build_options.cmake); a benchmark that
links a test library, or is taken for test code itself, would measure that
instead of what users run. Every C and C++ compile command Ninja would run to
build each target (its own sources, the libraries it links, the programs it
depends on) must end with an optimisation level other than -O0. Only for a
build type that optimises: the caller leaves the check out otherwise.
"""
import shlex
import subprocess
import sys


def compile_commands(ninja, build_dir, target):
    out = subprocess.run([ninja, "-C", build_dir, "-t", "commands", target],
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        words = shlex.split(line)
        if "-c" in words and "-o" in words:
            yield words


def level(words):
    """The optimisation level the compiler uses: the last -O wins."""
    found = "-O0"
    for w in words:
        if w.startswith("-O"):
            found = w
    return found


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    ninja, build_dir, targets = argv[1], argv[2], argv[3:]
    unoptimised = {}
    for target in targets:
        for words in compile_commands(ninja, build_dir, target):
            if level(words) == "-O0":
                unoptimised.setdefault(words[words.index("-o") + 1], set()).add(target)
    for obj, users in sorted(unoptimised.items()):
        print(f"{obj}: compiled at -O0, built for {', '.join(sorted(users))}")
    if unoptimised:
        print(f"{len(unoptimised)} objects a benchmark measures or runs are built as test code")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
