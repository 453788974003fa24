#!/bin/sh
# Builds everything and runs every test; ctest's summary is the last output.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
