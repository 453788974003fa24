// The real Terraform CLI with both programs, as an operator runs it against
// a development build: a `dev_overrides` CLI configuration names a folder
// per program holding it under the name Terraform looks for, so no `init`
// and no network are needed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/kit/harness_run.h"
#include "testing/kit/scratch_dir.h"
#include "testing/kit/sim_process.h"

namespace cli {

// `terraform` as found on PATH; empty when there is none.
std::string FindTerraform();

class TerraformCli {
 public:
  // Sets up the overrides under `scratch` and the providers' settings for
  // `sim` (both programs read FREEIPA_*); `extra_env` ("NAME=value") goes
  // to every run besides.
  TerraformCli(std::string terraform, const testkit::ScratchDir& scratch, const testkit::SimProcess& sim,
               const std::vector<std::string>& extra_env = {});

  // `terraform -chdir=DIR COMMAND -no-color ARGS...` (and -input=false
  // where the command takes it), its output kept in DIR under `label`; one
  // Ctrl-C the first time `interrupt_when` holds (testkit::RunProcess).
  testkit::HostRun Run(const std::string& dir, const std::vector<std::string>& args, const std::string& label,
                       const std::function<bool()>& interrupt_when = nullptr) const;
  // The first line of `terraform version`.
  std::string Version(const std::string& scratch_dir) const;

 private:
  std::string terraform_;
  std::vector<std::string> env_;
};

}  // namespace cli
