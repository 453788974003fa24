// One Terraform working folder holding many rows of the configured-names
// table of one program and flow, against a simulator of its own: each row
// has its own parent and names, so all of them take each step together,
// one `terraform` run for all. Every error line and planned change goes
// back to its row by address (or by the configuration's line), and each
// row is judged by its own oracle.
//
// Rows run uncut (each configuration applied once, then a plan that must
// be empty), or cut after one write of the apply that makes their change,
// or of the one that changes it back (name_cut.h), then applied until the
// plan is empty, three applies at most; a roll-back row goes on so with
// each configuration after its change. A cut run ends with a destroy, after
// which a parent holds only its administrator's values: a value a
// membership put on and that no state holds stays and shows.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "testing/cli/name_cut.h"
#include "testing/cli/name_rows.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/scratch_dir.h"

namespace names {

// One row's way through the steps.
struct RowRun {
  RowRun(const Row& r, int table_id, Cut c)
      : row(r), table_id(table_id), cut(c), scenario(BuildScenario(r)), oracle(r.program, r.list) {}

  Row row;       // its id names this run's parent and objects
  int table_id;  // the row of the table it runs
  Cut cut;
  Scenario scenario;
  Oracle oracle;
  std::vector<Imported> imports{};
  std::vector<std::string> held{};  // the parent after the last step
  bool finished = false;
  bool ended_failing = false;  // by an apply that fails, as it must or may
  // Why the row fails; "" while it holds. `disagreement`: the simulator and
  // the oracle disagree on an administrator's action, before any program ran.
  std::string failure{};
  bool disagreement = false;
  // Uncut: whether the apply that makes the change (and the one that
  // changes it back) ran where it must not fail, the writes to the parent
  // each sent, and those the change sent before a held stage went on.
  bool change_ran = false, back_ran = false;
  int change_writes = 0, back_writes = 0, giver_writes = 0;
  // Cut: the configurations applied after the cut until each plan is
  // empty, the one it is at, and its applies so far.
  std::vector<Step> phases{};
  size_t phase = 0;
  int phase_applies = 0;
  // Cut: whether the cut came where it was armed.
  bool cut_came = false;
  // The instances the cut apply reported an error for.
  std::set<std::string> failed_when_cut{};
  // The row's steps as an operator would retell them.
  std::string history{};
};

class NameFolder {
 public:
  NameFolder(std::string terraform, const cli::Program& program, std::string name, std::vector<RowRun*> rows);
  ~NameFolder();

  // Takes every row through the steps of `flow`, uncut or cut as the rows
  // are (a folder holds one or the other); "" or why it could not run.
  std::string Run(Flow flow);
  // Keeps the folder on disk (E2E_KEEP); where it is.
  std::string Keep();

 private:
  // An apply: plain; the change's or the change back's (steered: order
  // holds, a cut, its writes counted); or one that settles a cut row.
  enum class Mode { kPlain, kChange, kBack, kSettle };
  enum class Level { kActing, kLower, kExact };
  struct Outcome;

  void Admin(Step step);
  void StateRm();
  void Apply(Step step, Mode mode);
  // The configuration a row applies or plans at `step`; settling, its phase's.
  const std::vector<Declared>& ConfigOf(const RowRun& r, Step step, Mode mode) const;
  // The addresses each active row's plan changes; false for a row whose
  // plan failed (the row fails).
  // `running`: those rows alone (every active one where empty).
  std::map<int, std::vector<std::string>> Plan(Step step, Mode mode = Mode::kPlain, std::vector<RowRun*> running = {});
  void Settle();
  // `terraform destroy` of every row; then each parent must hold what the
  // oracle's destroy (an apply of no configuration) leaves: an
  // administrator's values, and none that a membership put there.
  void Destroy();
  // `excused`: values an apply after a cut may lack (OnlyGiverActs).
  std::string Judge(const RowRun& r, const Verdict& verdict, Level level,
                    const std::set<std::string>& excused = {}) const;
  // The names each instance of `r`'s resources holds in the state file, by
  // address ("ADDRESS deposed" for a deposed object).
  std::map<std::string, std::vector<Name>> StateNames(const RowRun& r) const;
  // Terraform's own limit after a cut: where the state names one value in
  // two instances and an apply changes only the one that gives it up (or
  // destroys it, deposed), while the one whose configuration keeps it does
  // not run, no program can see that the value is wanted: that apply may
  // take it off, and the next puts it back. The values so excused, from the
  // state before the apply (`before`) and the addresses it changed.
  std::set<std::string> OnlyGiverActs(const RowRun& r, const std::map<std::string, std::vector<Name>>& before,
                                      const std::vector<std::string>& acting) const;

  // A run over `running`, with -target where some rows are finished or
  // left out (`partial`).
  Outcome Terraform(const std::vector<std::string>& args, const std::vector<RowRun*>& running,
                    const std::map<int, std::vector<std::string>>& targets, bool partial,
                    const std::function<bool()>& interrupt_when = nullptr);
  // Each row's errors of `run` (false: nothing to run) over `rows`; where
  // a run fails before any change, again without the rows its errors
  // name, four runs at most.
  std::map<int, std::vector<std::string>> LeavingOutRefused(
      std::vector<RowRun*> rows, const std::function<bool(const std::vector<RowRun*>&, Outcome&)>& run);
  std::string WriteConfig(const std::vector<RowRun*>& rows, const std::map<int, std::string>& blocks);
  // The addresses the state holds, by row id.
  std::map<int, std::set<std::string>> StateAddresses() const;
  RowRun* RowOfId(int id) const;
  RowRun* RowOfAddress(const std::string& address) const;
  // The one row whose parent or names `text` names; null when none or several.
  RowRun* RowOfRuleIn(const std::string& text) const;
  std::vector<RowRun*> Active() const;
  void Fail(RowRun& run, const std::string& why);
  void Done(RowRun& run);
  bool cut() const;
  std::string Parallelism() const;

  std::string terraform_;
  const cli::Program& program_;
  std::string name_;
  std::vector<RowRun*> rows_;
  std::unique_ptr<e2e::Sim> sim_;
  std::unique_ptr<testkit::ScratchDir> scratch_;
  std::unique_ptr<cli::TerraformCli> cli_;
  std::string dir_;
  int runs_ = 0;
  bool any_finished_ = false;
  // Each row's lines of the last main.tf, first and last.
  std::map<int, std::pair<int, int>> lines_;
};

}  // namespace names
