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
script=cli_examples
. scripts/sim_session.sh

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

start_simulator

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
