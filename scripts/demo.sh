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
script=demo
. scripts/sim_session.sh

start_simulator
echo "FreeIPA simulator at $addr"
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
