#!/bin/sh
# Builds everything, runs every test, applies each example through the real
# Terraform CLI where `terraform` is on PATH (scripts/cli_examples.sh), then
# runs every fuzz target for a short while (FUZZ_SECONDS each, default 20;
# 0 skips them). Any failure or crash
# ends it with a non-zero status, a compiler warning too (WARNINGS_AS_ERRORS=OFF
# lets the tests run meanwhile).
set -eu
cd "$(dirname "$0")/.."
WARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS:-ON} sh scripts/build.sh
# Two tests a core: an end-to-end test spends much of its time waiting on
# the harness, the provider and the simulator, so the cores stay busy (on two
# cores the run takes a fifth less than one test a core).
(cd build && ctest --output-on-failure --parallel "$(($(nproc) * 2))" --timeout 600)
sh scripts/cli_examples.sh
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then sh scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; fi
