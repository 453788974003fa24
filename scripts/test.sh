#!/bin/sh
# Builds everything, runs every test, applies each example through the real
# Terraform CLI where `terraform` is on PATH (scripts/cli_examples.sh), then
# runs every fuzz target for a short while (FUZZ_SECONDS each, default 20;
# 0 skips them). Any failure or crash
# ends it with a non-zero status, a compiler warning too (WARNINGS_AS_ERRORS=OFF
# lets the tests run meanwhile). Each step ends with a "time:" line, its wall
# time and the CPU it used in user and in kernel mode, so that a log shows
# where a run's minutes went.
set -eu
cd "$(dirname "$0")/.."

# User and kernel CPU of this shell's waited-for children, in clock ticks.
children_cpu() { awk '{ print $16, $17 }' /proc/$$/stat 2>/dev/null || echo "0 0"; }

step() {
  step_name=$1
  shift
  step_start=$(date +%s)
  step_cpu=$(children_cpu)
  "$@"
  # shellcheck disable=SC2046,SC2086 # the counts split into words on purpose
  set -- $step_cpu $(children_cpu) "$(getconf CLK_TCK)"
  echo "time: $step_name $(($(date +%s) - step_start)) s, CPU $((($3 - $1) / $5)) s user, $((($4 - $2) / $5)) s kernel"
}

# Two tests a core: an end-to-end test spends much of its time waiting on
# the harness, the provider and the simulator, so the cores stay busy (on two
# cores the run takes a fifth less than one test a core).
run_tests() { (cd build && ctest --output-on-failure --parallel "$(($(nproc) * 2))" --timeout 600); }

# The configured-names table is generated from a seed: one per run, shared
# by its ctests (a process each), printed so that the run can be replayed.
NAMES_SEED=${NAMES_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
export NAMES_SEED
echo "configured-names seed: $NAMES_SEED (NAMES_SEED=$NAMES_SEED sh scripts/test.sh replays its table)"

step build env WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-ON}" sh scripts/build.sh
step tests run_tests
step examples sh scripts/cli_examples.sh
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then step fuzz sh scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; fi
