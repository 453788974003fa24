#!/bin/sh
# Builds and runs the client library's benchmarks; each pair ends with the
# ratio to its baseline measured in the same run.
# Usage: freeipa/bench/run.sh [build dir, default build-bench] [benchmark flags...]
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
[ $# -gt 0 ] && shift
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 --target freeipa_bench ipasim
if [ $# -eq 0 ]; then set -- --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true; fi
"$build/freeipa/bench/freeipa_bench" "$@"
