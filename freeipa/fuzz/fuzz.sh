#!/bin/sh
# Builds the decoder fuzz target with clang, ASan and UBSan, and runs it.
# Usage: freeipa/fuzz/fuzz.sh [seconds]   (default 60; build in build-fuzz)
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-60}
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DFREEIPA_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel 2 --target freeipa_fuzz
mkdir -p build-fuzz/freeipa/fuzz/corpus
exec build-fuzz/freeipa/fuzz/freeipa_fuzz -max_total_time="$seconds" \
  build-fuzz/freeipa/fuzz/corpus freeipa/fuzz/seeds
