// One Terraform working folder of one program, its runs numbered as an
// operator's shell history; each run's output is kept in the folder. And
// the fixture of a test that drives such folders against a simulator of
// its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/harness_run.h"
#include "testing/kit/scratch_dir.h"

namespace cli {

class WorkFolder {
 public:
  // The folder "work" under `scratch`.
  WorkFolder(const TerraformCli& cli, const testkit::ScratchDir& scratch, const Program& program);

  // main.tf: the program's preamble, then `body`.
  void Configure(const std::string& body) const;
  testkit::HostRun Run(const std::vector<std::string>& args, const std::function<bool()>& interrupt_when = nullptr);
  // A run that must succeed; a failure is recorded with its output.
  bool Must(const std::vector<std::string>& args);
  std::string StatePath() const { return dir_ + "/terraform.tfstate"; }

 private:
  const TerraformCli& cli_;
  const testkit::ScratchDir& scratch_;
  const Program& program_;
  std::string dir_;
  int runs_ = 0;
};

// Skipped without `terraform` on PATH.
class CliSimTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string terraform_;
  std::unique_ptr<e2e::Sim> sim_;
};

}  // namespace cli
