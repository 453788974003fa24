#!/bin/sh
# Builds the decoder fuzz target with clang, ASan and UBSan, and runs it.
# Usage: freeipa/fuzz/fuzz.sh [seconds]   (default 60; build in build-fuzz)
set -eu
exec sh "$(dirname "$0")/../../scripts/fuzz.sh" "${1:-60}" freeipa_fuzz
