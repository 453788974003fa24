#!/bin/sh
# Applies each configuration under examples/ through the real Terraform CLI
# with the program it names (brackenfold or quillmoss), against the FreeIPA
# simulator: apply, then a plan that must be empty, then destroy. The
# programs come from a build (./build by default), installed into a
# scratch folder that a dev_overrides CLI configuration names, so Terraform
# needs neither `init` nor the network. Without `terraform` on PATH it says
# so once and succeeds (a fresh Debian machine has none). Any failure ends
# it with a non-zero status.
# Usage: scripts/cli_examples.sh [build dir, default build] (after a build)
set -eu
cd "$(dirname "$0")/.."
if ! command -v terraform >/dev/null 2>&1; then
  echo "cli_examples: skipped the examples through the Terraform CLI: no terraform on PATH"
  exit 0
fi

build=${1:-build}
sim=$build/testing/ipasim/ipasim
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

for program in brackenfold quillmoss; do
  cmake --install "$build" --component "$program" --prefix "$work/plugins" >/dev/null
done
# The folder of each installed program, by provider address.
program_dir() {
  dirname "$(find "$work/plugins/registry.terraform.io/$1/freeipa" -name 'terraform-provider-freeipa_v*' -type f)"
}
cat >"$work/terraformrc" <<EOF
provider_installation {
  dev_overrides {
    "registry.terraform.io/orlenbay/freeipa" = "$(program_dir orlenbay)"
    "registry.terraform.io/tarnwick/freeipa" = "$(program_dir tarnwick)"
  }
  direct {}
}
EOF
export TF_CLI_CONFIG_FILE="$work/terraformrc" CHECKPOINT_DISABLE=1 TF_IN_AUTOMATION=1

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
    echo "cli_examples: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.1
done
addr=$(sed -n 's/^IPASIM addr=\([^ ]*\) .*/\1/p' "$work/sim.out")
export FREEIPA_HOST="$addr" FREEIPA_USERNAME=admin FREEIPA_PASSWORD=Secret123 FREEIPA_CA_CERT="$work/ca.pem"

for example in examples/*/; do
  name=$(basename "$example")
  # A copy, so that state and lock files stay out of the checkout.
  cp -R "$example" "$work/$name"
  tf() { terraform -chdir="$work/$name" "$@" -input=false -no-color >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    echo "cli_examples: terraform $1 failed for examples/$name" >&2
    exit 1
  }; }
  tf apply -auto-approve
  # -detailed-exitcode: 2 when the plan has changes.
  if ! terraform -chdir="$work/$name" plan -detailed-exitcode -input=false -no-color >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    echo "cli_examples: the plan after applying examples/$name is not empty" >&2
    exit 1
  fi
  tf destroy -auto-approve
  echo "cli_examples: examples/$name applied, planned empty and destroyed through terraform $(terraform version | sed -n '1s/^Terraform v//p')"
done
