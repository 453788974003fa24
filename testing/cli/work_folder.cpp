/*
 * Keeps one configuration folder for Terraform runs and gives each run a numbered label, and sets
 * up the simulator for tests that use such folders. Configure should come before the first Run.
 */
#include "testing/cli/work_folder.h"

#include <filesystem>

namespace cli {

// The three arguments are kept by reference and must outlive the folder.
WorkFolder::WorkFolder(const TerraformCli& cli, const testkit::ScratchDir& scratch, const Program& program)
    : cli_(cli), scratch_(scratch), program_(program), dir_(scratch.Path("work")) {
  std::filesystem::create_directories(dir_);
}

void WorkFolder::Configure(const std::string& body) const {
  scratch_.WriteFile("work/main.tf", program_.preamble + "\n" + body);
}

// `args` must not be empty. A plan followed by an apply gets the labels "1-plan" and "2-apply".
testkit::HostRun WorkFolder::Run(const std::vector<std::string>& args, const std::function<bool()>& interrupt_when) {
  return cli_.Run(dir_, args, std::to_string(++runs_) + "-" + args.front(), interrupt_when);
}

bool WorkFolder::Must(const std::vector<std::string>& args) {
  testkit::HostRun r = Run(args);
  EXPECT_EQ(r.code, 0) << args.front() << "\n" << r.Text();
  return r.code == 0;
}

void CliSimTest::SetUp() {
  terraform_ = FindTerraform();
  // The skip returns from SetUp, so no simulator is started and sim_ stays null.
  if (terraform_.empty()) GTEST_SKIP() << "no terraform on PATH";
  std::string why;
  sim_ = e2e::Sim::Start(&why);
  ASSERT_TRUE(sim_) << why;
}

}  // namespace cli
