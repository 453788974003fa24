#!/bin/sh
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz and
# runs each for a bounded time; a crash, a leak or a sanitizer report ends
# the script with a failure and leaves the input in build-fuzz/crashes.
# Usage: scripts/fuzz.sh [seconds per target] [target...]
#        (default 60 s; targets: freeipa_fuzz plugin_value_fuzz)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-freeipa_fuzz plugin_value_fuzz}

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Reports need file and line only; full debug info doubles the objects.
# -O1 as fuzzing services build: it runs about as many inputs a second as
# -O2 and builds quicker.
opt="-O1 -gline-tables-only -DNDEBUG"
launcher=
if command -v ccache >/dev/null; then launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
# shellcheck disable=SC2086 # $launcher is two words or none
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DFREEIPA_FUZZ=ON -DPLUGIN_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz --parallel "${FUZZ_JOBS:-$(nproc)}" --target $targets

mkdir -p build-fuzz/crashes
# The targets run side by side, each into its own log, printed when all end.
pids=
for target in $targets; do
  case $target in
    freeipa_fuzz) binary=build-fuzz/freeipa/fuzz/freeipa_fuzz seeds=freeipa/fuzz/seeds ;;
    plugin_value_fuzz) binary=build-fuzz/plugin/value/fuzz/plugin_value_fuzz seeds=plugin/value/fuzz/seeds ;;
    *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
  esac
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  # The seeds run first, so a seed that crashes fails at once.
  "$binary" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/crashes/"$target"- "$corpus" "$seeds" >build-fuzz/"$target".log 2>&1 &
  pids="$pids $!"
done
status=0
set -- $targets
for pid in $pids; do
  target=$1
  shift
  if wait "$pid"; then result=passed; else result=FAILED status=1; fi
  echo "fuzz: $target for ${seconds}s $result"
  if [ "$result" = passed ]; then grep '^Done ' build-fuzz/"$target".log || true; else cat build-fuzz/"$target".log; fi
done
exit $status
