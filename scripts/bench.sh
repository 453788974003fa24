#!/bin/sh
# Builds a Release tree (build-bench) and runs every benchmark against the
# baseline each measures in the same run: the client library (a command
# against a bare libcurl POST, decode against simdjson's parse), start-up,
# memory and shutdown of both programs against a minimal Go provider, and
# provider CPU per resource over apply, plan and destroy against the same
# Go provider doing the same FreeIPA calls. Each prints its ratios. First,
# the run fails if anything a benchmark links or starts was compiled as test
# code (unoptimised) rather than as users get it. Last,
# the start-up order is checked against the links: a pattern that matches
# nothing is a warning naming scripts/startup-order.sh (the start-up figure
# above says whether start-up still meets its goal); a program linked
# without the order fails the run.
# Usage: scripts/bench.sh [build dir, default build-bench]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROVIDER_LINK_MAP=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target freeipa_bench plugin_start_bench apply_cpu ipasim quillmoss
echo "== build flags"
python3 scripts/bench_flags_check.py ninja "$build" freeipa_bench plugin_start_bench
echo "== client library"
# Repetitions in random order, so that a change in the machine's load
# meets a benchmark and its baseline alike.
"$build/freeipa/bench/freeipa_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
echo "== start-up, memory and shutdown"
"$build/bench/plugin_start/plugin_start_bench"
echo "== provider CPU per resource"
"$build/bench/apply_cpu/apply_cpu_bench"
echo "== start-up order"
python3 scripts/startup_order_check.py "$build/brackenfold/brackenfold.map" "$build/quillmoss/quillmoss.map"
