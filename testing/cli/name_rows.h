// The combinations a configured name is checked over, each a row: which
// program and list, what the directory holds under the name, what the
// parent holds first, how the configuration changes and through which
// flow; the rows where memberships of one parent trade values they hold;
// and the steps a row takes (name_row_generator.h picks the rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cli/name_oracle.h"

namespace names {

// What the directory holds under the name: a user alone (made with
// noprivate), a group, a user with the private group FreeIPA gives it, no
// object, a preserved user; a host by its full name, by its short name
// (one host, several), no host, a host named with a final dot; a host
// group; an HBAC service, a service group, both.
enum class Subject {
  kUser,
  kGroup,
  kBoth,
  kNeither,
  kPreserved,
  kFull,
  kShortOne,
  kShortSeveral,
  kUnknown,
  kFinalDot,
  kHostgroup,
  kService,
  kServiceGroup,
  kServiceBoth,
};
// What the parent holds first, an administrator's: nothing, the member,
// the external value of the name (also in another case, also beside the
// external value of another name), both.
enum class Holds { kNothing, kMember, kExternal, kExternalOtherCase, kTwoExternals, kBoth };
// How the configuration changes from its first form to its second (the
// third is the first again): a name added, moved between two lists, a
// second name of it added, respelled, its object created or deleted by
// hand (the name kept, or dropped in the same step), or memberships
// trading the values they hold.
enum class Change { kAdd, kMove, kSecondName, kRespell, kByHand, kByHandDrop, kTrade };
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
  int id = 0;  // names the parent "c<id>" and the objects "n<id>..."
  Program program = Program::kBrackenfold;
  List list = List::kSudoUser;
  Subject subject = Subject::kUser;
  Kind base = Kind::kUser;  // the list the name is configured in
  bool capitals = false;    // the name configured in capitals
  Holds holds = Holds::kNothing;
  Change change = Change::kAdd;
  How how = How::kInPlace;
  Flow flow = Flow::kPlain;
  // A trade: how many memberships pass their values on, and which of the
  // orders of their updates (TradeOrder) the simulator forces.
  int traders = 0;
  int order = 0;

  // Each dimension's value but the program's, as text.
  std::vector<std::string> Dimensions() const;
  // A test name: "r017_bf_sudo_user_group_in_groups_lower_holds_nothing_move_in_place_plain".
  std::string Label() const;
  std::string Rule() const { return "c" + std::to_string(id); }
};

// An administrator's action, on the directory or straight on the parent.
struct AdminAction {
  enum class Op { kCreateParent, kCreate, kDelete, kPreserve, kUndelete, kAdd, kWrite };
  Op op = Op::kCreate;
  Kind kind = Kind::kUser;
  std::string name{};
  bool private_group = false;  // kCreate of a user: with its private group
  std::string attribute{};     // kWrite: the parent's attribute, past FreeIPA's checks
  std::vector<std::string> values{};
  std::string Describe() const;
};

// A membership's removal of `value` held back until the memberships of
// every earlier stage have settled: it forces the order of a quillmoss
// trade.
struct OrderHold {
  int stage = 1;
  std::string value{};
};

// The steps every row of one flow takes, in lockstep.
enum class Step { kSetup, kApplyFirst, kByHand, kStateRm, kApplySecondNoRefresh, kApplySecond, kApplyThird, kPlan };
std::vector<Step> Steps(Flow flow);
// The apply of `flow` that makes the change.
Step ChangeStep(Flow flow);
// The steps of `flow` up to that apply, which a cut run takes.
std::vector<Step> StepsToChange(Flow flow);

struct Scenario {
  std::vector<AdminAction> setup, by_hand;
  // The configuration at each apply: first, second (the change), third.
  std::vector<Declared> first, second, third;
  // The holds that force the order of the change's updates.
  std::vector<OrderHold> order;
  const std::vector<Declared>& Config(Step step) const;
};
Scenario BuildScenario(const Row& row);

// The resources of a trade in the order their updates are forced into:
// "bca" is b's first, then c's, then a's.
std::string TradeOrder(const Row& row);

// Whether a row runs cut too: every row but a trade whose order starts
// with another membership than the first. Values pass round a cycle in a
// trade, so renaming the memberships along it turns such an order into one
// that starts with the first: its cut runs would be those again.
bool RunsCut(const Row& row);

// Every valid row of `program` (ids 0), trades apart.
std::vector<Row> AllRows(Program program);
// Every trade of `program`: two memberships swapping their values, in both
// orders; three passing them round, in all six; on every list.
std::vector<Row> TradeRows(Program program);

// The oracle's side of an administrator's action.
void ApplyAdmin(Oracle& oracle, const AdminAction& action);

}  // namespace names
