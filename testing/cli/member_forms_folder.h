// One Terraform folder of one program against a simulator of its own,
// with the rows it runs side by side: each row has a parent of its own (a
// sudo rule, an HBAC rule or a host group) and membership blocks in the
// folder's configuration. What each row found wrong is kept per row, the
// folder's runs as one transcript. The checks judge what the parent holds
// against what the configuration stands for, never Terraform's words.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cli/parent_holds.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/cli/work_folder.h"
#include "testing/e2e/e2e_kit.h"
#include "testing/kit/scratch_dir.h"

namespace cli {

// How a type's block names the values it owns on its parent.
enum class Shape {
  kMembership,  // brackenfold's list form, quillmoss's one member
  kSudoOption,  // one option of a sudo rule
  kAutomember,  // a group rule's condition: inclusive expressions of the key "uid"
  kDnsRecord,   // A values of a name in kDnsZone; brackenfold's apart by set_identifier
};

// A membership type, or another type owning values of a parent, by where
// its names go.
struct MemberKind {
  std::string label;          // "sudo_rule_runasusers", in row names
  std::string type;           // "freeipa_sudo_rule_runasuser_membership"
  std::string list;           // brackenfold's list attribute: "runasusers"; "" for a single form in both
  std::string single;         // quillmoss's attribute: "runasuser"
  Parent parent;
  std::string member_attr;    // where the parent shows a member: "ipasudorunas_user"
  std::string external_attr;  // where it keeps a name FreeIPA cannot find; "" for none
  std::string add_method;     // "sudorule_add_runasuser"
  std::string remove_method;  // "sudorule_remove_runasuser"
  Shape shape = Shape::kMembership;
  std::string stored_prefix{};  // what the parent shows before a value: "uid="
};

struct FormsRow {
  const Program* program = nullptr;
  const MemberKind* kind = nullptr;
  std::string variant;  // "lost_reply", "a_first"; may be empty

  std::string Name() const;                                // "brackenfold_sudo_rule_runasusers_lost_reply"
  std::string ParentName() const;                          // the row's own parent
  // The first argument of the parent's writes, as the simulator's faults
  // name it: the zone of a DNS record name.
  std::string FaultParent() const;
  std::string Local(const std::string& suffix) const;      // a block's name
  std::string Address(const std::string& suffix) const;    // TYPE.LOCAL; "" suffix: of every block
  // One membership block of the row: brackenfold's list form (identifier
  // `identifier`), or quillmoss's single form of names[0]; `extra` goes
  // inside the block. No names: no block for quillmoss. Other shapes: the
  // block owning `names` (one option; brackenfold's DNS values apart by
  // `identifier`).
  std::string Block(const std::string& suffix, const std::vector<std::string>& names, const std::string& extra = "",
                    const std::string& identifier = "m") const;
  // A block of the row's type with `body` (its attribute lines) after its
  // parent's name.
  std::string BlockWith(const std::string& suffix, const std::string& body) const;
  // The tagged values a name stands for as a member and as an external value.
  std::string Member(const std::string& name) const { return kind->member_attr + ":" + kind->stored_prefix + name; }
  std::string External(const std::string& name) const { return kind->external_attr + ":" + name; }
};

class FormsFolder {
 public:
  FormsFolder(const std::string& terraform, const Program& program, const std::string& label,
              std::vector<FormsRow> rows);

  // Empty when the simulator came up.
  const std::string& start_failure() const { return start_failure_; }
  const e2e::Sim& sim() const { return *sim_; }
  const std::vector<FormsRow>& rows() const { return rows_; }

  void Configure(const std::string& body);
  testkit::HostRun Terraform(const std::vector<std::string>& args,
                             const std::function<bool()>& interrupt_when = nullptr);
  // An action outside Terraform, as an administrator's: `failure` is ""
  // when it went through; otherwise every row records it.
  void Admin(const std::string& what, const std::string& failure);
  void Problem(const FormsRow& row, const std::string& text);
  // Shown beside the row's problems, if it has any.
  void Note(const FormsRow& row, const std::string& text);
  void ProblemForAll(const std::string& text);
  // A run that failed: each row records the diagnostics that name its
  // blocks, as a problem (all of them where none does) or else as a note
  // shown beside its problems.
  void Failed(const testkit::HostRun& run, const std::string& what, bool problem);

  // After an apply that reported success: the row's parent holds `wanted`.
  void ExpectHolds(const FormsRow& row, const Holding& wanted, const std::string& when);
  // Applies until the plan is empty, three applies at most: after each
  // apply that reports success every row's parent holds `wanted(row)`;
  // then the plan must be empty and each parent hold exactly that, plus
  // values of `allowed(row)`. With `every_apply_succeeds`, an apply that
  // fails is a problem of the rows it names. The last plan's run.
  testkit::HostRun Settle(const std::function<Holding(const FormsRow&)>& wanted,
                          const std::function<Holding(const FormsRow&)>& allowed = nullptr,
                          bool every_apply_succeeds = false);

  // `terraform destroy`; it must go through, and then each row's parent
  // hold nothing but values of `admin(row)`: what the administrator put
  // there. A value in no resource's state stays, and is caught here.
  void FinalDestroy(const std::function<Holding(const FormsRow&)>& admin = nullptr);

  // The row's problems, then its notes; empty when it has no problem.
  std::vector<std::string> problems(const FormsRow& row) const;
  const std::string& transcript() const { return transcript_; }

 private:
  std::unique_ptr<e2e::Sim> sim_;
  std::unique_ptr<testkit::ScratchDir> scratch_;
  std::unique_ptr<TerraformCli> cli_;
  std::unique_ptr<WorkFolder> folder_;
  std::vector<FormsRow> rows_;
  std::map<std::string, std::vector<std::string>> problems_, notes_;
  std::string transcript_, start_failure_;
};

// Terraform's diagnostics on one line, shortened, for a problem's text
// (its warning that development overrides are in effect left out).
std::string Excerpt(const testkit::HostRun& run);
// The diagnostics naming a block whose address starts with `address`.
std::string DiagnosticsOf(const testkit::HostRun& run, const std::string& address);

}  // namespace cli
