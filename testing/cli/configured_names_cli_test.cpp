// Through the real Terraform CLI, over a generated table of combinations:
// what a configured name stands for on a sudo rule, an HBAC rule, a user
// group or a host group, for every list membership of both programs. Each
// row puts names through three configurations (the change and back) in
// one flow, with an administrator's hand before and between; after each
// apply the parent must hold what the oracle says (name_oracle.h: the
// configuration and FreeIPA's storing rule alone), a run that must fail
// fails, and the last plan is empty.
//
// Each row runs uncut, then cut after each write of the apply that makes
// its change: its reply lost, and Ctrl-C once FreeIPA ran it (name_cut.h).
// A change of one or two writes, and a quillmoss three-trader row, takes
// one cut kind per write, chosen by the seed (the label's "_one_lost" or
// "_one_ctrl_c" for the first write; later ones alternate from it); a held
// giver is cut at its own writes only. A cut row is then applied until its
// plan is empty, three applies at most (a roll-back goes on with the
// configurations after its change): each apply that reports success
// leaves every value the configuration stands for, and the last leaves
// exactly what the parent may hold. A destroy ends every cut run, after
// which the parent holds only its administrator's values: a value that no
// state holds shows there. A trade runs cut in the orders that start with
// its first membership (RunsCut). In the plain flow, the change back of a
// sudo user or run-as row that takes a name off in two forms is cut after
// each of its writes too ("_back_" tests), all of a run one way, chosen by
// the seed (BackCutKind).
//
// The rows come from name_rows.h with a seed drawn per run and printed
// (NAMES_SEED replays it: Seed), grouped by program and flow ("bf_plain",
// ... "qm_trade"; a ctest each); `--gtest_list_tests` lists them, and a
// filter on a row's name runs it alone (its uncut run always, to count the
// writes to cut). NAMES_HISTORY prints every run's steps, passing or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "testing/cli/name_folder.h"
#include "testing/cli/name_row_generator.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"

namespace names {
namespace {

// Rows per Terraform folder: a run's cost grows faster than its resources
// (a third less per row at 40 than at 120).
constexpr size_t kRowsPerFolder = 120;
// Cut runs are numbered from here, so that their parents and names differ
// from the table's.
constexpr int kCutIds = 10000;

// The table's seed: NAMES_SEED where set (scripts/test.sh draws one per run
// and exports it, so that the groups of one run, each a process, share one
// table), else drawn here. Set it to a printed seed to replay that table.
uint32_t Seed() {
  static const uint32_t seed = [] {
    const char* text = std::getenv("NAMES_SEED");
    if (text == nullptr || *text == '\0') return static_cast<uint32_t>(std::random_device{}());
    uint32_t value = 0;
    const char* end = text + std::strlen(text);
    if (auto [at, error] = std::from_chars(text, end, value); error != std::errc{} || at != end) {
      // A replay must run the table it names, not another.
      std::fprintf(stderr, "configured names: NAMES_SEED=%s is no 32-bit number\n", text);
      std::exit(2);
    }
    return value;
  }();
  return seed;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = GenerateRows(Seed());
  return rows;
}

std::string Group(const Row& r) {
  return std::string(ProgramTag(r.program)) + "_" + (r.change == Change::kTrade ? "trade" : FlowName(r.flow));
}

struct Param {
  size_t row = 0;
  CutKind cut = CutKind::kNone;
  bool back = false;  // a cut of the change back
};

void PrintTo(const Param& p, std::ostream* os) {
  *os << "row " << p.row << ", " << (p.back ? "back " : "") << CutName(p.cut);
}

// A test name's ending after its row's label.
std::string Suffix(CutKind cut, bool back) {
  return cut == CutKind::kNone ? "" : std::string(back ? "_back_" : "_") + CutName(cut);
}

// The one kind the change back is cut by in this run, chosen by the seed:
// its few rows then share one folder, and so one destroy.
CutKind BackCutKind() { return (Seed() * 2654435761u) >> 31 == 0 ? CutKind::kLost : CutKind::kInterrupt; }

std::vector<Param> ParamsOf(const std::string& group) {
  std::vector<Param> params;
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    if (Group(row) != group) continue;
    params.push_back({i, CutKind::kNone});
    if (RunsCut(row) && row.giver != Giver::kRefused) {
      for (CutKind kind : {CutKind::kLost, CutKind::kInterrupt}) params.push_back({i, kind, false});
    }
    if (row.back_cut) params.push_back({i, BackCutKind(), true});
  }
  return params;
}

std::string NameOf(const ::testing::TestParamInfo<Param>& info) {
  return Rows()[info.param.row].Label() + Suffix(info.param.cut, info.param.back);
}

class CliConfiguredNames : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    terraform_ = cli::FindTerraform();
    if (terraform_.empty()) return;
    std::printf("configured names: seed %u (NAMES_SEED=%u replays this table)\n", Seed(), Seed());
    std::fflush(stdout);
    // Only the rows and cuts the filter selects run, and the uncut run of
    // each such row.
    static const std::regex selected(R"(/(r([0-9]+)_.*)$)");
    std::map<int, std::set<std::pair<CutKind, bool>>> wanted;
    const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    for (int i = 0; suite != nullptr && i < suite->total_test_count(); ++i) {
      const auto* info = suite->GetTestInfo(i);
      std::cmatch m;
      if (!info->should_run() || !std::regex_search(info->name(), m, selected)) continue;
      const int id = std::stoi(m[2]);
      const std::string suffix = m[1].str().substr(Rows()[static_cast<size_t>(id)].Label().size());
      for (CutKind kind : {CutKind::kNone, CutKind::kLost, CutKind::kInterrupt}) {
        for (bool back : {false, true}) {
          if (suffix == Suffix(kind, back)) wanted[id].insert({kind, back});
        }
      }
    }
    std::vector<RowRun*> uncut;
    for (const auto& [id, kinds] : wanted) {
      runs_.push_back(std::make_unique<RowRun>(Rows()[static_cast<size_t>(id)], id, Cut{}));
      uncut.push_back(runs_.back().get());
    }
    RunFolders(uncut);

    // Each write of the change (a held giver: each of the giver's), and
    // of the change back where it sends two or more, cut each way the
    // filter selects; where a cut point takes one kind, that one alone.
    std::vector<RowRun*> cut;
    int next_id = kCutIds;
    for (RowRun* base : uncut) {
      for (const auto& [kind, back] : wanted[base->table_id]) {
        if (kind == CutKind::kNone || !(back ? base->back_ran : base->change_ran)) continue;
        const int writes = back ? base->back_writes : base->change_writes;
        if (back && writes < 2) continue;
        const int last = !back && CutsGiverOnly(base->row) ? std::min(writes, base->giver_writes) : writes;
        for (int write = 1; write <= last; ++write) {
          // The change back is cut one way in a run (BackCutKind).
          if (!back && OneCutKind(base->row, writes) && (kind == CutKind::kLost) != LostAt(base->row, write)) {
            continue;
          }
          Row row = base->row;
          row.id = next_id++;
          runs_.push_back(std::make_unique<RowRun>(row, base->table_id, Cut{kind, write, back}));
          cut.push_back(runs_.back().get());
        }
      }
    }
    RunFolders(cut);
    Summarize();
  }

  // Folders of at most kRowsPerFolder rows of one program, flow and cut
  // (its kind, whether of the change back), each against a simulator of
  // its own, side by side. (A held giver's Ctrl-C waits for the rest of the
  // apply, which changes nothing for a trade ordered by depends_on beside
  // it: its later memberships wait for the cut one anyway.)
  static void RunFolders(const std::vector<RowRun*>& runs) {
    std::map<std::tuple<Program, Flow, CutKind, bool>, std::vector<RowRun*>> groups;
    for (RowRun* r : runs) groups[{r->row.program, r->row.flow, r->cut.kind, r->cut.back}].push_back(r);
    // Rows that take more steps (a roll-back's five applies) go last, in
    // folders of their own unless that takes more folders: a folder takes
    // as many runs as its longest row.
    std::vector<std::tuple<Program, Flow, std::string, std::vector<RowRun*>>> folders;
    for (auto& [key, rows] : groups) {
      const auto& [program, flow, kind, back] = key;
      std::stable_partition(rows.begin(), rows.end(), [](const RowRun* r) { return r->scenario.applies == 3; });
      const auto longer = std::find_if(rows.begin(), rows.end(), [](const RowRun* r) { return r->scenario.applies > 3; });
      const size_t shorter = static_cast<size_t>(longer - rows.begin());
      auto count = [](size_t n) { return (n + kRowsPerFolder - 1) / kRowsPerFolder; };
      const bool apart = count(shorter) + count(rows.size() - shorter) <= count(rows.size());
      const std::string tag = std::string(FlowName(flow)) + "-" + (back ? "back-" : "") + CutName(kind);
      std::vector<std::pair<size_t, size_t>> spans = {{0, rows.size()}};
      if (apart) spans = {{0, shorter}, {shorter, rows.size()}};
      for (const auto& [from, to] : spans) {
        for (size_t start = from; start < to; start += kRowsPerFolder) {
          std::vector<RowRun*> part(rows.begin() + static_cast<long>(start),
                                    rows.begin() + static_cast<long>(std::min(to, start + kRowsPerFolder)));
          folders.emplace_back(program, flow, tag + "-" + std::to_string(start), std::move(part));
        }
      }
    }
    std::vector<std::pair<NameFolder*, Flow>> work;
    for (auto& [program, flow, tag, part] : folders) {
      const auto& cli_program = program == Program::kBrackenfold ? cli::Brackenfold() : cli::Quillmoss();
      folders_.push_back(std::make_unique<NameFolder>(terraform_, cli_program, cli_program.tag + "-" + tag, std::move(part)));
      work.emplace_back(folders_.back().get(), flow);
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
                              (run->cut.back ? "back " : "") + CutName(run->cut.kind);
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
    std::printf("configured names: %zu runs (seed %u, NAMES_SEED=%u replays it), %d fail", runs_.size(), Seed(), Seed(),
                failing);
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
    if (run->cut.kind == p.cut && run->cut.back == p.back) mine.push_back(run.get());
  }
  ASSERT_NE(uncut, nullptr);
  if (p.cut != CutKind::kNone && mine.empty()) {
    if (!(p.back ? uncut->back_ran : uncut->change_ran) && !uncut->failure.empty()) {
      GTEST_SKIP() << "the uncut run failed before the apply that is cut";
    }
    // The apply must fail, sends no write (the change back: fewer than
    // two), or its one write is cut the other way (the row's name says).
    return;
  }
  for (const RowRun* run : mine) {
    if (std::getenv("NAMES_HISTORY") != nullptr) {
      std::printf("=== %s, %s\n%s\n", Rows()[p.row].Label().c_str(), run->cut.Describe().c_str(), run->history.c_str());
    }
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
