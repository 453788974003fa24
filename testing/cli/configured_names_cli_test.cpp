// Through the real Terraform CLI, over a generated table of combinations:
// what a configured name on a sudo or HBAC rule stands for, for every list
// membership of both programs. Each row puts a name through three
// configurations (the change and back) in one flow, with an
// administrator's hand before and between; after each apply the rule must
// hold exactly what the model of FreeIPA's storing rule says
// (name_expectation.h), a run that must fail fails for its resource and
// leaves the name's forms alone, and the last plan is empty.
//
// The rows come from name_rows.h with a fixed seed; `--gtest_list_tests`
// lists them, and a filter on one row's name runs that row alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "testing/cli/name_folder.h"
#include "testing/cli/name_row_generator.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/scratch_dir.h"

namespace names {
namespace {

constexpr uint32_t kSeed = 61;
// Rows per Terraform folder: a run's cost grows faster than its resources.
constexpr size_t kRowsPerFolder = 120;

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = GenerateRows(kSeed);
  return rows;
}

class CliConfiguredNames : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    const std::string terraform = cli::FindTerraform();
    if (terraform.empty()) return;
    std::string why;
    sim_ = e2e::Sim::Start(&why);
    if (!sim_) {
      start_failure_ = why;
      return;
    }
    sim_->Admin();  // made once, before the folders share it
    scratch_ = std::make_unique<testkit::ScratchDir>("cli-names");
    cli_ = std::make_unique<cli::TerraformCli>(terraform, *scratch_, *sim_);

    // Only the rows the filter selects run.
    static const std::regex row_of(R"(/r([0-9]+)_)");
    const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; suite != nullptr && i < suite->total_test_count(); ++i) {
      const auto* info = suite->GetTestInfo(i);
      std::cmatch m;
      if (info->should_run() && std::regex_search(info->name(), m, row_of)) {
        const int id = std::stoi(m[1]);
        runs_.emplace(id, std::make_unique<RowRun>(Rows()[id]));
      }
    }
    std::map<std::pair<Program, Flow>, std::vector<RowRun*>> groups;
    for (auto& [id, run] : runs_) groups[{run->row.program, run->row.flow}].push_back(run.get());
    std::vector<std::unique_ptr<NameFolder>> folders;
    std::vector<std::pair<NameFolder*, Flow>> work;
    for (auto& [key, rows] : groups) {
      const auto& program = key.first == Program::kBrackenfold ? cli::Brackenfold() : cli::Quillmoss();
      for (size_t start = 0; start < rows.size(); start += kRowsPerFolder) {
        std::vector<RowRun*> part(rows.begin() + start, rows.begin() + std::min(rows.size(), start + kRowsPerFolder));
        const std::string dir = scratch_->Path(program.tag + "-" + FlowName(key.second) + "-" + std::to_string(start));
        folders.push_back(std::make_unique<NameFolder>(*cli_, *sim_, program, dir, std::move(part)));
        work.emplace_back(folders.back().get(), key.second);
      }
    }
    std::vector<std::thread> threads;
    for (auto& [folder, flow] : work) threads.emplace_back([folder, flow] { folder->Run(flow); });
    for (auto& t : threads) t.join();
    Summarize();
  }

  static void TearDownTestSuite() {
    // E2E_KEEP keeps the folders of a table with a failing row to look at.
    const bool failed = std::any_of(runs_.begin(), runs_.end(), [](const auto& r) { return !r.second->failure.empty(); });
    if (scratch_ && failed && std::getenv("E2E_KEEP") != nullptr) {
      std::printf("configured names: folders kept in %s\n", scratch_->root().c_str());
      (void)scratch_.release();
    }
    runs_.clear();
    cli_.reset();
    scratch_.reset();
    sim_.reset();
  }

  // The counts the table came to, by program and list, and the rows of the
  // shapes of faults known before it.
  static void Summarize() {
    std::map<std::string, std::pair<int, int>> by_list;  // failing, rows
    int failing = 0, disagreements = 0, unchanged = 0;
    for (const auto& [id, run] : runs_) {
      auto& [bad, all] = by_list[std::string(ProgramTag(run->row.program)) + " " + ListName(run->row.list)];
      ++all;
      if (!run->failure.empty()) {
        ++bad;
        ++failing;
        disagreements += run->disagreement;
        unchanged += run->wanted_only_by_unchanged;
      }
    }
    std::printf("configured names: %zu rows run (seed %u), %d fail", runs_.size(), kSeed, failing);
    if (disagreements > 0) std::printf(", %d of them where the simulator and the model disagree", disagreements);
    if (unchanged > 0) {
      std::printf(", %d of them lacking only values that a resource the run left unchanged wants", unchanged);
    }
    std::printf("\n");
    for (const auto& [key, counts] : by_list) std::printf("  %-28s %3d of %3d fail\n", key.c_str(), counts.first, counts.second);
    for (const auto& shape : KnownFaultShapes()) {
      std::string rows;
      for (const auto& [id, run] : runs_) {
        if (shape.Matches(run->row, ModelFeatures(run->row))) {
          rows += " " + run->row.Label().substr(0, 4) + (run->failure.empty() ? "" : "(fails)");
        }
      }
      std::printf("  known fault: %s\n    rows:%s\n", shape.description.c_str(), rows.empty() ? " none" : rows.c_str());
    }
  }

  void SetUp() override {
    if (!cli_ && start_failure_.empty()) GTEST_SKIP() << "no terraform on PATH: the rows drive the Terraform CLI";
    ASSERT_EQ(start_failure_, "");
  }

  static inline std::unique_ptr<e2e::Sim> sim_;
  static inline std::unique_ptr<testkit::ScratchDir> scratch_;
  static inline std::unique_ptr<cli::TerraformCli> cli_;
  static inline std::map<int, std::unique_ptr<RowRun>> runs_;
  static inline std::string start_failure_;
};

TEST_P(CliConfiguredNames, RuleHoldsWhatItsNamesStandFor) {
  const auto it = runs_.find(static_cast<int>(GetParam()));
  ASSERT_NE(it, runs_.end());
  const RowRun& run = *it->second;
  EXPECT_EQ(run.failure, "") << run.row.Label() << "\n" << run.history;
}

INSTANTIATE_TEST_SUITE_P(Generated, CliConfiguredNames, ::testing::Range(size_t{0}, Rows().size()),
                         [](const auto& info) { return Rows()[info.param].Label(); });

}  // namespace
}  // namespace names
