// The combinations a configured name is checked over, each a row: which
// program and list, what the directory holds under the name, what the rule
// holds first, how the configuration changes and through which flow; and
// the steps a row takes (name_row_generator.h picks the rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cli/name_expectation.h"

namespace names {

// What the directory holds under the name: a user alone (made with
// noprivate), a group, a user with the private group FreeIPA gives it, no
// object; a host by its full name, by its short name (one host, several),
// no host; a host group.
enum class Subject { kUser, kGroup, kBoth, kNeither, kFull, kShortOne, kShortSeveral, kUnknown, kHostgroup };
// What the rule holds first, an administrator's.
enum class Holds { kNothing, kMember, kExternal, kExternalOtherCase, kBoth };
// How the configuration changes from its first form to its second (the
// third is the first again).
enum class Change { kAdd, kMove, kSecondName, kRespell, kByHand };
// How Terraform takes the change: updates in place (quillmoss: a
// replacement, destroyed first), a replacement created before its destroy,
// or one resource giving to another in the same apply.
enum class How { kInPlace, kCreateBeforeDestroy, kTwoResources };
// How the change is applied: plainly, after `state rm` and an import, or
// with -refresh=false and then plainly.
enum class Flow { kPlain, kImport, kRefreshFalse };

const char* ProgramTag(Program p);  // "bf", "qm"
const char* ListName(List l);       // "sudo_user"
const char* FlowName(Flow f);       // "refresh_false"

struct Row {
  int id = 0;  // names the rule "c<id>" and the objects "n<id>"
  Program program = Program::kBrackenfold;
  List list = List::kSudoUser;
  Subject subject = Subject::kUser;
  Kind base = Kind::kUser;  // the list the name is configured in
  bool capitals = false;    // the name configured in capitals
  Holds holds = Holds::kNothing;
  Change change = Change::kAdd;
  How how = How::kInPlace;
  Flow flow = Flow::kPlain;

  // Each dimension's value but the program's, as text.
  std::vector<std::string> Dimensions() const;
  // A test name: "r017_bf_sudo_user_group_in_groups_lower_holds_nothing_move_in_place_plain".
  std::string Label() const;
  std::string Rule() const { return "c" + std::to_string(id); }
};

// An administrator's action, on the directory or straight on the rule.
struct AdminAction {
  enum class Op { kCreateRule, kCreate, kDelete, kAdd, kWrite };
  Op op = Op::kCreate;
  Kind kind = Kind::kUser;
  std::string name{};
  bool private_group = false;  // kCreate of a user: with its private group
  std::string attribute{};     // kWrite: the rule's attribute, past FreeIPA's checks
  std::vector<std::string> values{};
  std::string Describe() const;
};

// The steps every row of one flow takes, in lockstep.
enum class Step { kSetup, kApplyFirst, kByHand, kStateRm, kApplySecondNoRefresh, kApplySecond, kApplyThird, kPlan };
std::vector<Step> Steps(Flow flow);

struct Scenario {
  std::vector<AdminAction> setup, by_hand;
  // The configuration at each apply: first, second (the change), third.
  std::vector<Declared> first, second, third;
  const std::vector<Declared>& Config(Step step) const;
};
Scenario BuildScenario(const Row& row);

// Every valid row of `program` (ids 0).
std::vector<Row> AllRows(Program program);

// The model's side of an administrator's action.
void ApplyAdmin(Expectation& model, List list, const AdminAction& action);
// The imports a run of `config` takes after `state rm` of what `model`
// held: each forgotten instance the configuration still declares, where
// its id finds something (a quillmoss member whose value is held, or a
// short name several hosts share, which fails).
std::vector<Imported> ImportsAfterStateRm(const Expectation& model, Program program, const std::vector<Declared>& config);

}  // namespace names
