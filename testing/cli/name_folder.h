// One Terraform working folder holding many rows of the configured-names
// table of one program and flow: each row has its own rule and names, so
// all of them take each step together, one `terraform` run for all. Every
// error line and planned change goes back to its row by address (or by the
// configuration's line), and each row is judged by its own model.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/cli/name_rows.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"

namespace names {

// One row's way through the steps.
struct RowRun {
  explicit RowRun(const Row& r) : row(r), scenario(BuildScenario(r)), model(r.program, r.list) {}

  Row row;
  Scenario scenario;
  Expectation model;
  std::vector<Imported> imports{};
  std::vector<std::string> held{};  // the rule after the last step
  bool finished = false;
  // Why the row fails; "" while it holds. `disagreement`: the simulator and
  // the model disagree on an administrator's action, before any program ran.
  std::string failure{};
  bool disagreement = false;
  // The rule lacks only values that resources the run left unchanged want.
  bool wanted_only_by_unchanged = false;
  // The row's steps as an operator would retell them.
  std::string history{};
};

class NameFolder {
 public:
  NameFolder(const cli::TerraformCli& cli, const e2e::Sim& sim, const cli::Program& program, std::string dir,
             std::vector<RowRun*> rows);

  // Takes every row through the steps of `flow`.
  void Run(Flow flow);

 private:
  void Admin(bool setup);
  void StateRm();
  void Apply(Step step);
  void Plan();

  // A run over the active rows, with -target where some rows are finished.
  struct Outcome;
  Outcome Terraform(const std::vector<std::string>& args, const std::vector<RowRun*>& running,
                    const std::map<int, std::vector<std::string>>& targets);
  RowRun* RowOfId(int id) const;
  RowRun* RowOfAddress(const std::string& address) const;
  // The one row whose rule or names `text` names; null when none or several.
  RowRun* RowOfRuleIn(const std::string& text) const;
  std::vector<RowRun*> Active() const;
  void Fail(RowRun& run, const std::string& why);

  const cli::TerraformCli& cli_;
  const e2e::Sim& sim_;
  const cli::Program& program_;
  std::string dir_;
  std::vector<RowRun*> rows_;
  int runs_ = 0;
  bool any_finished_ = false;
  // Each row's lines of the last main.tf, first and last.
  std::map<int, std::pair<int, int>> lines_;
};

}  // namespace names
