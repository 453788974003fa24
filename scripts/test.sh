#!/bin/sh
# Builds everything, runs every test, then every fuzz target for a short
# while (FUZZ_SECONDS each, default 20; 0 skips them). Any failure or crash
# ends it with a non-zero status, a compiler warning too (WARNINGS_AS_ERRORS=OFF
# lets the tests run meanwhile).
set -eu
cd "$(dirname "$0")/.."
WARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS:-ON} sh scripts/build.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then sh scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; fi
