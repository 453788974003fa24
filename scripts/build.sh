#!/bin/sh
# Configures and builds everything into ./build.
# WARNINGS_AS_ERRORS=ON (or OFF) sets the CMake option of that name; unset
# keeps what build/ was configured with.
set -eu
cd "$(dirname "$0")/.."
# Line tables only: backtraces, profiles and sanitizer reports keep file and
# line, and the objects are half the size and a quarter quicker to build.
# Code is the same as with full debug information.
opt="-O2 -g1 -DNDEBUG"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" \
  ${WARNINGS_AS_ERRORS:+-DWARNINGS_AS_ERRORS="$WARNINGS_AS_ERRORS"} >/dev/null
cmake --build build --parallel "$(nproc)"
