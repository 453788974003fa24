// Through the real Terraform CLI, over a generated table of combinations:
// what a configured name stands for on a sudo rule, an HBAC rule, a user
// group or a host group, for every list membership of both programs. Each
// row puts names through three configurations (the change and back) in
// one flow, with an administrator's hand before and between; after each
// apply the parent must hold what the oracle says (name_oracle.h: the
// configuration and FreeIPA's storing rule alone), a run that must fail
// fails, and the last plan is empty.
//
// Each row runs three ways: uncut; with the reply to each write of the
// apply that makes its change lost; and with Ctrl-C after each such write,
// once FreeIPA ran it (name_cut.h). A cut row is then applied until its
// plan is empty, three applies at most: each apply that reports success
// leaves every value the configuration stands for, and the last leaves
// exactly what the parent may hold. A trade runs cut in the orders that
// start with its first membership (RunsCut).
//
// The rows come from name_rows.h with a fixed seed, grouped by program and
// flow ("bf_plain", ... "qm_trade"; a ctest each); `--gtest_list_tests`
// lists them, and a filter on a row's name runs it alone (its uncut run
// always, to count the writes to cut).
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

namespace names {
namespace {

constexpr uint32_t kSeed = 65;
// Rows per Terraform folder: a run's cost grows faster than its resources
// (a third less per row at 40 than at 120).
constexpr size_t kRowsPerFolder = 40;
// Cut runs are numbered from here, so that their parents and names differ
// from the table's.
constexpr int kCutIds = 10000;

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = GenerateRows(kSeed);
  return rows;
}

std::string Group(const Row& r) {
  return std::string(ProgramTag(r.program)) + "_" + (r.change == Change::kTrade ? "trade" : FlowName(r.flow));
}

struct Param {
  size_t row = 0;
  CutKind cut = CutKind::kNone;
};

void PrintTo(const Param& p, std::ostream* os) { *os << "row " << p.row << ", " << CutName(p.cut); }

std::vector<Param> ParamsOf(const std::string& group) {
  std::vector<Param> params;
  for (size_t i = 0; i < Rows().size(); ++i) {
    if (Group(Rows()[i]) != group) continue;
    for (CutKind kind : {CutKind::kNone, CutKind::kLost, CutKind::kInterrupt}) {
      if (kind == CutKind::kNone || RunsCut(Rows()[i])) params.push_back({i, kind});
    }
  }
  return params;
}

std::string NameOf(const ::testing::TestParamInfo<Param>& info) {
  const std::string label = Rows()[info.param.row].Label();
  return info.param.cut == CutKind::kNone ? label : label + "_" + CutName(info.param.cut);
}

class CliConfiguredNames : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    terraform_ = cli::FindTerraform();
    if (terraform_.empty()) return;
    // Only the rows and cuts the filter selects run, and the uncut run of
    // each such row.
    static const std::regex selected(R"(/r([0-9]+)_.*?(_lost_reply|_ctrl_c)?$)");
    std::map<int, std::set<CutKind>> wanted;
    const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; suite != nullptr && i < suite->total_test_count(); ++i) {
      const auto* info = suite->GetTestInfo(i);
      std::cmatch m;
      if (!info->should_run() || !std::regex_search(info->name(), m, selected)) continue;
      wanted[std::stoi(m[1])].insert(m[2] == "_lost_reply" ? CutKind::kLost
                                     : m[2] == "_ctrl_c"   ? CutKind::kInterrupt
                                                           : CutKind::kNone);
    }
    std::vector<RowRun*> uncut;
    for (const auto& [id, kinds] : wanted) {
      runs_.push_back(std::make_unique<RowRun>(Rows()[static_cast<size_t>(id)], id, Cut{}));
      uncut.push_back(runs_.back().get());
    }
    RunFolders(uncut);

    // Each write of the change, cut each way the filter selects.
    std::vector<RowRun*> cut;
    int next_id = kCutIds;
    for (RowRun* base : uncut) {
      if (!base->change_ran) continue;
      for (CutKind kind : wanted[base->table_id]) {
        if (kind == CutKind::kNone) continue;
        for (int write = 1; write <= base->change_writes; ++write) {
          Row row = base->row;
          row.id = next_id++;
          runs_.push_back(std::make_unique<RowRun>(row, base->table_id, Cut{kind, write}));
          cut.push_back(runs_.back().get());
        }
      }
    }
    RunFolders(cut);
    Summarize();
  }

  // Folders of at most kRowsPerFolder rows of one program, flow and cut
  // kind, each against a simulator of its own, side by side.
  static void RunFolders(const std::vector<RowRun*>& runs) {
    std::map<std::tuple<Program, Flow, CutKind>, std::vector<RowRun*>> groups;
    for (RowRun* r : runs) groups[{r->row.program, r->row.flow, r->cut.kind}].push_back(r);
    std::vector<std::pair<NameFolder*, Flow>> work;
    for (auto& [key, rows] : groups) {
      const auto& [program, flow, kind] = key;
      const auto& cli_program = program == Program::kBrackenfold ? cli::Brackenfold() : cli::Quillmoss();
      for (size_t start = 0; start < rows.size(); start += kRowsPerFolder) {
        std::vector<RowRun*> part(rows.begin() + static_cast<long>(start),
                                  rows.begin() + static_cast<long>(std::min(rows.size(), start + kRowsPerFolder)));
        const std::string name = cli_program.tag + "-" + FlowName(flow) + "-" + CutName(kind) + "-" +
                                 std::to_string(start);
        folders_.push_back(std::make_unique<NameFolder>(terraform_, cli_program, name, std::move(part)));
        work.emplace_back(folders_.back().get(), flow);
      }
    }
    std::vector<std::thread> threads;
    std::vector<std::string> why(work.size());
    for (size_t i = 0; i < work.size(); ++i) {
      threads.emplace_back([&, i] { why[i] = work[i].first->Run(work[i].second); });
    }
    for (auto& t : threads) t.join();
    for (const auto& w : why) {
      if (!w.empty()) start_failure_ = w;
    }
  }

  static void TearDownTestSuite() {
    // E2E_KEEP keeps the folders of a table with a failing row to look at.
    const bool failed = std::any_of(runs_.begin(), runs_.end(), [](const auto& r) { return !r->failure.empty(); });
    if (failed && std::getenv("E2E_KEEP") != nullptr) {
      for (auto& f : folders_) std::printf("configured names: folder kept in %s\n", f->Keep().c_str());
    }
    folders_.clear();
    runs_.clear();
  }

  // The counts the table came to, by program, list and cut, and the rows of
  // the shapes of faults found before the table had them.
  static void Summarize() {
    std::map<std::string, std::pair<int, int>> by_list;  // failing, runs
    int failing = 0, disagreements = 0;
    for (const auto& run : runs_) {
      const std::string key = std::string(ProgramTag(run->row.program)) + " " + ListName(run->row.list) + " " +
                              CutName(run->cut.kind);
      auto& [bad, all] = by_list[key];
      ++all;
      if (!run->failure.empty()) {
        ++bad;
        ++failing;
        disagreements += run->disagreement;
      }
    }
    int uncut_by_cut = 0;
    for (const auto& run : runs_) uncut_by_cut += run->cut.kind != CutKind::kNone && !run->cut_came;
    std::printf("configured names: %zu runs (seed %u), %d fail", runs_.size(), kSeed, failing);
    if (disagreements > 0) std::printf(", %d of them where the simulator and the oracle disagree", disagreements);
    if (uncut_by_cut > 0) std::printf("; in %d cut runs the cut never came (fewer writes than uncut)", uncut_by_cut);
    std::printf("\n");
    for (const auto& [key, counts] : by_list) {
      std::printf("  %-40s %4d of %4d fail\n", key.c_str(), counts.first, counts.second);
    }
    for (const auto& shape : KnownFaultShapes()) {
      int rows = 0, failing_rows = 0;
      std::set<int> seen, failed;
      for (const auto& run : runs_) {
        if (!shape.matches(run->row)) continue;
        seen.insert(run->table_id);
        if (!run->failure.empty()) failed.insert(run->table_id);
      }
      rows = static_cast<int>(seen.size());
      failing_rows = static_cast<int>(failed.size());
      std::printf("  known fault: %s\n    %d rows, %d fail\n", shape.description.c_str(), rows, failing_rows);
    }
  }

  void SetUp() override {
    if (terraform_.empty()) GTEST_SKIP() << "no terraform on PATH: the rows drive the Terraform CLI";
    ASSERT_EQ(start_failure_, "");
  }

  static inline std::string terraform_;
  static inline std::vector<std::unique_ptr<RowRun>> runs_;
  static inline std::vector<std::unique_ptr<NameFolder>> folders_;
  static inline std::string start_failure_;
};

TEST_P(CliConfiguredNames, ParentHoldsWhatItsNamesStandFor) {
  const Param p = GetParam();
  const int id = static_cast<int>(p.row);
  std::vector<const RowRun*> mine;
  const RowRun* uncut = nullptr;
  for (const auto& run : runs_) {
    if (run->table_id != id) continue;
    if (run->cut.kind == CutKind::kNone) uncut = run.get();
    if (run->cut.kind == p.cut) mine.push_back(run.get());
  }
  ASSERT_NE(uncut, nullptr);
  if (p.cut != CutKind::kNone && mine.empty()) {
    if (!uncut->change_ran && !uncut->failure.empty()) {
      GTEST_SKIP() << "the uncut run failed before the apply that makes its change";
    }
    return;  // the change must fail, or sends no write
  }
  for (const RowRun* run : mine) {
    EXPECT_EQ(run->failure, "") << Rows()[p.row].Label() << (run->cut.kind == CutKind::kNone ? "" : ", ")
                                << (run->cut.kind == CutKind::kNone ? "" : run->cut.Describe()) << " (parent "
                                << run->row.Rule() << ")\n"
                                << run->history;
  }
}

#define NAMES_GROUP(group)                                                                              \
  INSTANTIATE_TEST_SUITE_P(group, CliConfiguredNames, ::testing::ValuesIn(ParamsOf(#group)), NameOf)
NAMES_GROUP(bf_plain);
NAMES_GROUP(bf_import);
NAMES_GROUP(bf_refresh_false);
NAMES_GROUP(bf_trade);
NAMES_GROUP(qm_plain);
NAMES_GROUP(qm_import);
NAMES_GROUP(qm_refresh_false);
NAMES_GROUP(qm_trade);

}  // namespace
}  // namespace names
