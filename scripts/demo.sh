#!/bin/sh
# The demo: builds everything, starts the FreeIPA simulator, applies each
# configuration under examples/ with the Terraform host harness and the
# providers it names (brackenfold, quillmoss), shows the state, destroys it
# and stops the simulator. Any failure ends it with a non-zero status.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh

sim=build/testing/ipasim/ipasim
tfhost=build/testing/tfhost/bin/tfhost
brackenfold=build/brackenfold/brackenfold
quillmoss=build/quillmoss/quillmoss
work=$(mktemp -d)
sim_pid=

stop() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

# The simulator lives while its stdin is open: fd 3 holds the pipe.
mkfifo "$work/sim.in"
"$sim" -listen 127.0.0.1:0 -user admin -password Secret123 -ca-out "$work/ca.pem" \
  <"$work/sim.in" >"$work/sim.out" &
sim_pid=$!
exec 3>"$work/sim.in"
tries=0
until grep -q '^IPASIM addr=' "$work/sim.out" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "demo: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.1
done
addr=$(sed -n 's/^IPASIM addr=\([^ ]*\) .*/\1/p' "$work/sim.out")
echo "FreeIPA simulator at $addr"

export FREEIPA_HOST="$addr" FREEIPA_USERNAME=admin FREEIPA_PASSWORD=Secret123 FREEIPA_CA_CERT="$work/ca.pem"
host() {
  "$tfhost" -dir "$example" -state "$work/$(basename "$example").tfstate" \
    ${with_brackenfold:+-provider "registry.terraform.io/orlenbay/freeipa=$brackenfold"} \
    ${with_quillmoss:+-provider "registry.terraform.io/tarnwick/freeipa=$quillmoss"} "$@"
}

for example in examples/*/; do
  example=${example%/}
  echo "== $example"
  # Served by the providers its required_providers name.
  with_brackenfold=$(grep -l '"orlenbay/freeipa"' "$example"/*.tf || true)
  with_quillmoss=$(grep -l '"tarnwick/freeipa"' "$example"/*.tf || true)
  host apply
  host show
  host destroy
  echo "demo: applied, shown and destroyed $example"
done
