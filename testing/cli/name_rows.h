// The combinations a configured name is checked over, each a row: which
// program and list, what the directory holds under the name, what the
// parent holds first, how the configuration changes and through which
// flow; the rows where memberships of one parent trade values they hold
// (the first giver plain, held so that its taker runs after it whatever
// it does, or refused a value); and the steps a row takes
// (name_row_generator.h picks the rows).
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
// hand (the name kept, or dropped in the same step), its object created by
// hand and its member put on the parent by hand (taken off by hand before
// the third apply; or kept, while another name the configuration stored as
// an external value of its attribute beside it is taken out), given by a
// membership that is destroyed to another one (the third configuration
// rolls that back; a fourth takes the name out of the first membership and
// a fifth drops it), or memberships trading the values they hold.
enum class Change {
  kAdd,
  kMove,
  kSecondName,
  kRespell,
  kByHand,
  kByHandDrop,
  kByHandMember,
  kByHandMemberOtherOut,
  kRollBack,
  kTrade
};
// How Terraform takes the change: updates in place (quillmoss: a
// replacement, destroyed first), a replacement created before its destroy,
// or one resource giving to another in the same apply.
enum class How { kInPlace, kCreateBeforeDestroy, kTwoResources };
// How the change is applied: plainly, after `state rm` and an import, or
// with -refresh=false and then plainly.
enum class Flow { kPlain, kImport, kRefreshFalse };
// How a trade's first membership in the order, the first giver, runs: as
// the order forces it (brackenfold: the next one depends on it); held
// (brackenfold: the next membership depends on a sudo rule whose creation
// the simulator holds until the first has settled, whatever it did, so the
// taker runs after a giver that failed or was cut; Ctrl-C comes once the
// rest of the apply settled); or refused (held, and its update also adds a
// value FreeIPA refuses, so it fails after sending its removal; the third
// configuration is the trade without that value).
enum class Giver { kPlain, kHeld, kRefused };
const char* ProgramTag(Program p);  // "bf", "qm"
const char* ListName(List l);       // "sudo_user"
const char* FlowName(Flow f);       // "refresh_false"
// Whether the list's members are hosts (a sudo rule's, an HBAC rule's, a
// host group's).
bool IsHostList(List l);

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
  Giver giver = Giver::kPlain;
  // A cut point that takes one cut kind (a change of one or two writes, a
  // quillmoss three-trader row) takes a lost reply where true, Ctrl-C
  // where false, at the first write; later writes alternate. Chosen by the
  // seed; the label ends with it ("_one_lost", "_one_ctrl_c").
  bool one_cut_lost = true;
  // Its change back is cut too (name_row_generator.h's BackTakesTwo).
  bool back_cut = false;

  // Each dimension's value but the program's, as text.
  std::vector<std::string> Dimensions() const;
  // Whether its label says which cut kind a cut point that takes one kind
  // takes: a row that runs cut by both kinds.
  bool ChoosesCutKind() const;
  // A test name: "r017_bf_sudo_user_group_in_groups_lower_holds_nothing_move_in_place_plain_one_lost".
  std::string Label() const;
  std::string Rule() const { return "c" + std::to_string(id); }
};

// An administrator's action, on the directory or straight on the parent.
struct AdminAction {
  enum class Op { kCreateParent, kCreate, kDelete, kPreserve, kUndelete, kAdd, kRemove, kWrite };
  Op op = Op::kCreate;
  Kind kind = Kind::kUser;
  std::string name{};
  bool private_group = false;  // kCreate of a user: with its private group
  std::string attribute{};     // kWrite: the parent's attribute, past FreeIPA's checks
  std::vector<std::string> values{};
  std::string Describe() const;
};

// A write held back until the requests of every earlier stage have
// settled: a membership's removal of `value` from the row's parent (it
// forces the order of a quillmoss trade or a destroy), or, with `parent`,
// the creation of that object (a sudo rule a brackenfold membership
// depends on).
struct OrderHold {
  int stage = 1;
  std::string value{};
  std::string parent{};
};

// The steps every row of one flow takes, in lockstep; a row without a
// fourth and fifth configuration, or nothing to do by hand, skips those.
enum class Step {
  kSetup,
  kApplyFirst,
  kByHand,
  kStateRm,
  kApplySecondNoRefresh,
  kApplySecond,
  kByHandLater,
  kApplyThird,
  kApplyFourth,
  kApplyFifth,
  kPlan
};
std::vector<Step> Steps(Flow flow);
// The apply of `flow` that makes the change.
Step ChangeStep(Flow flow);
// The steps of `flow` up to `step`, which a run cut at `step` takes.
std::vector<Step> StepsTo(Flow flow, Step step);

struct Scenario {
  std::vector<AdminAction> setup, by_hand, by_hand_later;
  // The configuration at each apply: first, second (the change), third
  // (the change back); a roll-back's fourth and fifth.
  std::vector<Declared> first, second, third, fourth, fifth;
  int applies = 3;
  // The holds that force the order of the change's updates.
  std::vector<OrderHold> order;
  // The change must fail (a refused value) and the row goes on after it.
  bool goes_on_after_failure = false;
  // A run cut goes on with the configurations after the change (rolled
  // back, then changed again), each applied until its plan is empty;
  // otherwise it settles the configuration it was cut in.
  bool goes_on_after_cut = false;
  // Ctrl-C once the rest of the change apply has settled (a held giver).
  bool interrupt_after_rest = false;
  bool Has(Step step) const;
  const std::vector<Declared>& Config(Step step) const;
};
Scenario BuildScenario(const Row& row);

// Whether a cut point of a change of `writes` writes takes one cut kind
// alone (a change of one or two writes, a quillmoss three-trader row), and
// whether that is a lost reply at `write`. A change of more writes is cut
// both ways at each.
bool OneCutKind(const Row& row, int writes);
bool LostAt(const Row& row, int write);


// The resources of a trade in the order their updates are forced into:
// "bca" is b's first, then c's, then a's.
std::string TradeOrder(const Row& row);

// Whether a row runs cut too: every row but a trade whose order starts
// with another membership than the first. Values pass round a cycle in a
// trade, so renaming the memberships along it turns such an order into one
// that starts with the first: its cut runs would be those again.
bool RunsCut(const Row& row);
// A held giver's run, and a roll-back's, is cut only at the writes that
// come before a held stage goes on (the giver's, the destroyed
// membership's); later ones are the taker's, which a plain row cuts.
bool CutsGiverOnly(const Row& row);

// Every valid row of `program` (ids 0), trades apart.
std::vector<Row> AllRows(Program program);
// Every trade of `program`: two memberships swapping their values, in both
// orders; three passing them round, in all six; on every list; and
// (brackenfold) two, in the order that runs cut, with a held giver, and
// where the list refuses a name, with a refused one.
std::vector<Row> TradeRows(Program program);

// The oracle's side of an administrator's action.
void ApplyAdmin(Oracle& oracle, const AdminAction& action);

}  // namespace names
