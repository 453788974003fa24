#!/bin/sh
# Rewrites cmake/startup_order.ld: builds both providers with link maps,
# traces one start of each under callgrind (through the start-up benchmark's
# host driver, so the start is the one Terraform makes: TLS, the first
# schema, Shutdown) and lists the sections that ran.
# Usage: scripts/startup-order.sh [build dir, default build-order]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-order}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROVIDER_LINK_MAP=ON >/dev/null
cmake --build "$build" --parallel 2 --target brackenfold quillmoss plugin_start_host_driver
traces=$(mktemp -d)
trap 'rm -rf "$traces"' EXIT
for program in brackenfold quillmoss; do
  cat >"$traces/$program.sh" <<WRAP
#!/bin/sh
exec valgrind --tool=callgrind --demangle=no --callgrind-out-file=$traces/$program.%p.out "$PWD/$build/$program/$program" "\$@"
WRAP
  chmod +x "$traces/$program.sh"
  echo "$traces/$program.sh" | "$build/bench/plugin_start/host_driver"
done
python3 scripts/startup_order.py --map "$build/brackenfold/brackenfold.map" --map "$build/quillmoss/quillmoss.map" \
  "$traces"/*.out >cmake/startup_order.ld.new
mv cmake/startup_order.ld.new cmake/startup_order.ld
echo "cmake/startup_order.ld: $(grep -c '^    \*' cmake/startup_order.ld) sections"
