// The test suite of a set of membership flows (member_forms_kit.h): its
// folders run once, side by side, before its tests; a test per row checks
// that the row's flow found no problem.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/cli/member_forms_folder.h"
#include "testing/cli/member_forms_kit.h"
#include "testing/cli/terraform_cli.h"

namespace cli {

template <std::vector<FolderSpec> (*Specs)()>
class MemberFlowsSuite : public ::testing::TestWithParam<size_t> {
 public:
  static auto Rows() { return ::testing::Range(size_t{0}, FolderRows(Specs()).size()); }
  static std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
    return FolderRows(Specs())[info.param].name;
  }

 protected:
  static void SetUpTestSuite() {
    const std::string terraform = FindTerraform();
    no_terraform_ = terraform.empty();
    if (!no_terraform_) folders_ = RunFolders(terraform, Specs());
  }
  static void TearDownTestSuite() { folders_.clear(); }

  void SetUp() override {
    if (no_terraform_) GTEST_SKIP() << "no terraform on PATH: the flows drive the Terraform CLI";
  }

  void ExpectNoProblems() const {
    const FolderRow row = FolderRows(Specs())[GetParam()];
    const FormsFolder& folder = *folders_[row.folder];
    ASSERT_EQ(folder.start_failure(), "");
    const std::string problems = ProblemsText(folder, row.row);
    EXPECT_TRUE(problems.empty()) << problems;
  }

  static inline bool no_terraform_ = false;
  static inline std::vector<std::unique_ptr<FormsFolder>> folders_;
};

}  // namespace cli
