// A name means what FreeIPA stores for it, continued: a name a sudo rule
// keeps as an external member because the directory did not know it leaves
// the rule when the configuration drops it and at the destroy, in every form
// the rule holds it, and nothing else leaves with it. A name stands for the
// object the directory has by that name, once it has one: a short host name
// keeps the host or external host its record says FreeIPA stored, but any
// other name comes to stand for the user or group created since, and the
// next apply puts that member on the rule (brackenfold also takes off the
// external value it stored before; quillmoss, which keeps no record once a
// refresh reads the membership gone, leaves it as an administrator's). An
// import or an older state starts without the record, and an
// administrator's external value of a name the directory knows is not what
// the name stands for: the member goes on beside it, and both leave with
// the name. A row per membership kind that FreeIPA keeps as external
// names, of both programs.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "testing/properties/ipa_probe.h"
#include "testing/properties/programs.h"
#include "testing/properties/state_file.h"

namespace properties {
namespace stored_external_names_test {

using e2e::HostRun;
using e2e::Plugin;
using e2e::Sim;
using Texts = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// What the rule "ops" keeps of one kind: its members and external names.
using Held = std::function<Texts(const freeipa::Sudorule&)>;

Held Lists(freeipa::OptionalTexts freeipa::Sudorule::*members, freeipa::OptionalTexts freeipa::Sudorule::*external) {
  return [members, external](const freeipa::Sudorule& rule) {
    Texts out = (rule.*members).value_or({});
    for (const auto& t : (rule.*external).value_or({})) out.push_back(t);
    return out;
  };
}

enum class Gained { kHost, kUser, kGroup };

struct ExternalRow {
  std::string name;  // "<program>_<type>_<kind>"
  Plugin plugin;
  std::string type;       // "sudo_rule_host_membership"
  std::string attribute;  // brackenfold's list attribute, or quillmoss's single one
  Gained gained;
  std::string known;  // a member the directory knows from the start
  Held held;
  std::string code;  // brackenfold's list code, or quillmoss's kind code
  IpaCall add;       // the rule's add command; `options` names the member's key
  std::string external;  // the rule's attribute of external values of the kind
};

void PrintTo(const ExternalRow& row, std::ostream* os) { *os << row.name; }

bool IsBrackenfold(const ExternalRow& row) { return ProgramName(row.plugin) == "brackenfold"; }

// How the rule lists the object `name` names once the directory has it.
std::string Member(const ExternalRow& row, const std::string& name) {
  return row.gained == Gained::kHost ? name + ".example.test" : name;
}

// The resource that holds `name` in Config, and its import id.
std::string Address(const ExternalRow& row, const std::string& name) {
  return "freeipa_" + row.type + "." + (IsBrackenfold(row) ? "a" : "m_" + name.substr(0, name.find('.')));
}
std::string ImportId(const ExternalRow& row, const std::string& name) {
  return "ops/" + row.code + "/" + (IsBrackenfold(row) ? "a" : name);
}

// The memberships naming `names`: one list-form resource in brackenfold,
// one resource per name in quillmoss; `held_full` names a host by its full
// name through a membership of its own.
std::string Config(const ExternalRow& row, const Texts& names, const std::string& held_full = "") {
  std::string out;
  auto block = [&](const std::string& label, const std::string& body) {
    out += "resource \"freeipa_" + row.type + "\" \"" + label + "\" {\n  name = \"ops\"\n" + body + "}\n";
  };
  if (IsBrackenfold(row)) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
    block("a", "  identifier = \"a\"\n  " + row.attribute + " = [" + list + "]\n");
    if (!held_full.empty()) block("b", "  identifier = \"b\"\n  " + row.attribute + " = [\"" + held_full + "\"]\n");
  } else {
    for (const auto& n : names) block("m_" + n.substr(0, n.find('.')), "  " + row.attribute + " = \"" + n + "\"\n");
    if (!held_full.empty()) block("full", "  " + row.attribute + " = \"" + held_full + "\"\n");
  }
  return out;
}

void Call(const Sim& sim, const std::string& method, const std::string& key, const std::string& options = "{}") {
  std::string error;
  CallIpa(sim, {method, "[\"" + key + "\"]", options}, &error);
  ASSERT_EQ(error, "") << method << " " << key;
}

// The object that makes `name` known to the directory.
void Gain(const Sim& sim, Gained gained, const std::string& name) {
  switch (gained) {
    case Gained::kHost:
      return Call(sim, "host_add", name + ".example.test", R"({"force": true})");
    case Gained::kUser:
      return Call(sim, "user_add", name, R"({"givenname": "G", "sn": "H"})");
    case Gained::kGroup:
      return Call(sim, "group_add", name);
  }
}

// `name` put on the rule "ops" as an administrator does.
void AddToRule(const Sim& sim, const ExternalRow& row, const std::string& name) {
  std::string error;
  CallIpa(sim, {row.add.method, "[\"ops\"]", "{\"" + row.add.options + "\": [\"" + name + "\"]}"}, &error);
  ASSERT_EQ(error, "") << row.add.method << " " << name;
}

// The rule's external values of the row's kind, written as an administrator
// writing the directory directly does: FreeIPA's commands refuse them or
// lower-case them.
void WriteExternal(const Sim& sim, const ExternalRow& row, const Texts& values) {
  std::string list;
  for (const auto& v : values) list += (list.empty() ? "\"" : ", \"") + v + "\"";
  const std::string reply = sim.Post("/_sim/write", R"({"kind": "sudorule", "key": "ops", "attr": ")" + row.external +
                                                        R"(", "values": [)" + list + "]}");
  ASSERT_EQ(reply, "{}\n") << row.external;
}

Texts RuleHolds(const Sim& sim, const ExternalRow& row) {
  freeipa::SudoruleShowArgs args{.Cn = "ops"};
  freeipa::SudoruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->SudoruleShow(&args, &opt);
  return res.ok() ? row.held(res->Result) : Texts{res.status().ToString()};
}

std::vector<ExternalRow> Rows() {
  using freeipa::Sudorule;
  std::vector<ExternalRow> rows;
  for (const Plugin& p : {Brackenfold(), Quillmoss()}) {
    const std::string program = ProgramName(p);
    const bool bf = program == "brackenfold";
    rows.push_back({program + "_sudo_rule_host", p, "sudo_rule_host_membership", bf ? "hosts" : "host",
                    Gained::kHost, "web1.example.test", Lists(&Sudorule::MemberhostHost, &Sudorule::Externalhost),
                    bf ? "msrh" : "srh", {"sudorule_add_host", "", "host"}, "externalhost"});
    rows.push_back({program + "_sudo_rule_user_users", p, "sudo_rule_user_membership", bf ? "users" : "user",
                    Gained::kUser, "alice", Lists(&Sudorule::MemberuserUser, &Sudorule::Externaluser),
                    bf ? "msru" : "sru", {"sudorule_add_user", "", "user"}, "externaluser"});
    rows.push_back({program + "_sudo_rule_user_groups", p, "sudo_rule_user_membership", bf ? "groups" : "group",
                    Gained::kGroup, "g1", Lists(&Sudorule::MemberuserGroup, &Sudorule::Externaluser),
                    bf ? "msru" : "srug", {"sudorule_add_user", "", "group"}, "externaluser"});
    rows.push_back({program + "_sudo_rule_runasuser", p, "sudo_rule_runasuser_membership",
                    bf ? "runasusers" : "runasuser", Gained::kUser, "alice",
                    Lists(&Sudorule::IpasudorunasUser, &Sudorule::Ipasudorunasextuser), bf ? "msrrau" : "srrau",
                    {"sudorule_add_runasuser", "", "user"}, "ipasudorunasextuser"});
    rows.push_back({program + "_sudo_rule_runasgroup", p, "sudo_rule_runasgroup_membership",
                    bf ? "runasgroups" : "runasgroup", Gained::kGroup, "g1",
                    Lists(&Sudorule::IpasudorunasgroupGroup, &Sudorule::Ipasudorunasextgroup),
                    bf ? "msrraug" : "srraug", {"sudorule_add_runasgroup", "", "group"}, "ipasudorunasextgroup"});
  }
  return rows;
}

class ExternalName : public e2e::SimTest, public ::testing::WithParamInterface<ExternalRow> {
 protected:
  ExternalName() : SimTest(GetParam().plugin) {}

  // The membership of `ghost1`, stored as an external value, starts again
  // without its own record of that (`lose` takes it) after the directory
  // learnt the name: the name stands for the object now, and the first
  // apply puts it on the rule beside the external value, which no record
  // says is this resource's. Dropped from the configuration, the name
  // leaves the rule in every form.
  void AfterTheRecordIsLost(const ExternalRow& row, const std::function<void()>& lose) {
    Sim& sim = *this->sim;
    Call(sim, "sudorule_add", "ops");
    Gain(sim, row.gained, row.known);
    if (HasFatalFailure()) return;
    ws->WriteConfig(Config(row, {"ghost1", row.known}));
    Must({"apply"});
    Gain(sim, row.gained, "ghost1");
    if (HasFatalFailure()) return;
    lose();
    if (HasFatalFailure()) return;

    Must({"apply"});
    EXPECT_THAT(RuleHolds(sim, row), UnorderedElementsAreArray(Texts{Member(row, "ghost1"), "ghost1", row.known}))
        << "after the first apply";
    HostRun plan = Must({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << plan.Text();

    ws->WriteConfig(Config(row, {row.known}));
    Must({"apply"});
    EXPECT_THAT(RuleHolds(sim, row), UnorderedElementsAreArray(Texts{row.known})) << "after the removal";
    Must({"destroy"});
    EXPECT_THAT(RuleHolds(sim, row), IsEmpty());
  }
};

TEST_P(ExternalName, LeavesTheRuleWhateverTheDirectoryGained) {
  const ExternalRow& row = GetParam();
  Call(*sim, "sudorule_add", "ops");
  Gain(*sim, row.gained, row.known);
  if (HasFatalFailure()) return;
  ws->WriteConfig(Config(row, {"ghost1", "ghost2", row.known}));
  Must({"apply"});
  ASSERT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{"ghost1", "ghost2", row.known}));

  // The directory learns both names. A short host name keeps the external
  // host FreeIPA stored: nothing changes. Any other name stands for the
  // object now, and the plan shows it going on the rule.
  Gain(*sim, row.gained, "ghost1");
  Gain(*sim, row.gained, "ghost2");
  if (HasFatalFailure()) return;
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  const bool kept = row.gained == Gained::kHost;
  EXPECT_EQ(plan.code, kept ? 0 : 2) << plan.Text();
  Must({"apply"});
  // Each program takes off the external values it stored, by its record.
  Texts after{Member(row, "ghost1"), Member(row, "ghost2"), row.known};
  if (kept) after = {"ghost1", "ghost2", row.known};
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(after));

  // Dropped from the configuration, the name leaves the rule in every
  // form; the apply fails unless the plan after it is empty.
  ws->WriteConfig(Config(row, {"ghost2", row.known}));
  Must({"apply"});
  after = {Member(row, "ghost2"), row.known};
  if (kept) after = {"ghost2", row.known};
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(after));

  Must({"destroy"});
  EXPECT_THAT(RuleHolds(*sim, row), IsEmpty());
}

// quillmoss's identifier names one member: the name stands for the object
// now, which the rule does not hold, but the rule holds the name's external
// value, so the import finds the membership with that value left to
// settle, and the apply puts the object on the rule.
TEST_P(ExternalName, ImportedAfterTheDirectoryLearntIt) {
  const ExternalRow& row = GetParam();
  AfterTheRecordIsLost(row, [&] {
    std::string why;
    ASSERT_TRUE(RemoveFromState(*ws, Address(row, "ghost1"), &why)) << why;
    Must({"import", Address(row, "ghost1"), ImportId(row, "ghost1")});
  });
}

// A state an older release wrote: brackenfold's without the private
// record of what each name stood for.
TEST_P(ExternalName, InAStateWithoutItsRecord) {
  const ExternalRow& row = GetParam();
  if (!IsBrackenfold(row)) GTEST_SKIP() << "quillmoss's identifier is its record: an import loses it";
  AfterTheRecordIsLost(row, [&] {
    std::string why;
    ASSERT_TRUE(ForgetPrivateState(*ws, Address(row, "ghost1"), &why)) << why;
  });
}

// An external value the rule held before the configuration named it (an
// administrator's) is not what the name stands for once the directory knows
// the name: the create puts the object on beside it, and both leave with the
// name.
TEST_P(ExternalName, HeldBeforeTheCreateOfANameTheDirectoryKnows) {
  const ExternalRow& row = GetParam();
  Call(*sim, "sudorule_add", "ops");
  AddToRule(*sim, row, "ghost3");
  Gain(*sim, row.gained, "ghost3");
  Gain(*sim, row.gained, row.known);
  if (HasFatalFailure()) return;
  ASSERT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{"ghost3"}));

  ws->WriteConfig(Config(row, {"ghost3", row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{Member(row, "ghost3"), "ghost3", row.known}));
  HostRun plan = Must({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();

  ws->WriteConfig(Config(row, {row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{row.known}));
  Must({"destroy"});
  EXPECT_THAT(RuleHolds(*sim, row), IsEmpty());
}

// An administrator's external value of a name the directory does not know
// is what the name stands for: the create adds nothing beside it, and it
// leaves with the membership.
TEST_P(ExternalName, HeldBeforeTheCreateIsTheMembershipsOwn) {
  const ExternalRow& row = GetParam();
  Call(*sim, "sudorule_add", "ops");
  AddToRule(*sim, row, "ghost4");
  Gain(*sim, row.gained, row.known);
  if (HasFatalFailure()) return;

  ws->WriteConfig(Config(row, {"ghost4", row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{"ghost4", row.known}));
  HostRun plan = Must({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();

  ws->WriteConfig(Config(row, {row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{row.known}));
}

// Hosts only: a short name that FreeIPA stored as the host it found, in a
// state an older release wrote (quillmoss's identifier named the short
// name, brackenfold kept no record), leaves the rule when dropped.
TEST_P(ExternalName, ShortNameOfAHostInAnOlderState) {
  const ExternalRow& row = GetParam();
  if (row.gained != Gained::kHost) GTEST_SKIP() << "only a host has a short name";
  Call(*sim, "sudorule_add", "ops");
  Gain(*sim, row.gained, "web2");
  Gain(*sim, row.gained, row.known);
  if (HasFatalFailure()) return;
  ws->WriteConfig(Config(row, {"web2", row.known}));
  Must({"apply"});
  ASSERT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{"web2.example.test", row.known}));
  std::string why;
  if (IsBrackenfold(row)) {
    ASSERT_TRUE(ForgetPrivateState(*ws, Address(row, "web2"), &why)) << why;
  } else {
    ASSERT_TRUE(SetIdInState(*ws, Address(row, "web2"), ImportId(row, "web2"), &why)) << why;
  }
  HostRun plan = Must({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();

  ws->WriteConfig(Config(row, {row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{row.known}));
}

// Hosts only: the configuration moves an external host's membership to the
// full name of the host enrolled since, in one apply (a for_each key
// change): the host goes on the rule and the external value leaves it.
TEST_P(ExternalName, MovedToTheFullNameInOneApply) {
  const ExternalRow& row = GetParam();
  if (row.gained != Gained::kHost) GTEST_SKIP() << "only a host has a short name";
  Call(*sim, "sudorule_add", "ops");
  Gain(*sim, row.gained, row.known);
  if (HasFatalFailure()) return;
  ws->WriteConfig(Config(row, {"ghost5", row.known}));
  Must({"apply"});
  Gain(*sim, row.gained, "ghost5");
  if (HasFatalFailure()) return;

  ws->WriteConfig(Config(row, {row.known}, "ghost5.example.test"));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{"ghost5.example.test", row.known}));
  Must({"destroy"});
  EXPECT_THAT(RuleHolds(*sim, row), IsEmpty());
}

// The name leaves in every form the rule holds it, whatever the resource
// recorded: as the member it stands for beside its external value (an
// administrator sent it before the directory knew it and again after, and
// the create found it so and added nothing; or the administrator put the
// external value beside the member the create added), and as an external
// value stored in capitals, which only a removal of that spelling reaches.
// After the create; and a host's short name, which stands for another
// member than its spelling, also after an import.
TEST_P(ExternalName, LeavesInEveryFormAsStored) {
  const ExternalRow& row = GetParam();
  auto member = [&](const std::string& name) { return row.gained == Gained::kHost ? name + ".example.test" : name; };
  Call(*sim, "sudorule_add", "ops");
  for (const char* name : {"ghost6", "ghost7"}) AddToRule(*sim, row, name);
  for (const char* name : {"ghost5", "ghost6", "ghost7"}) Gain(*sim, row.gained, name);
  Gain(*sim, row.gained, row.known);
  for (const char* name : {"ghost6", "ghost7"}) AddToRule(*sim, row, name);
  WriteExternal(*sim, row, {"ghost6", "ghost7", "Ghost8"});
  if (HasFatalFailure()) return;
  ASSERT_THAT(RuleHolds(*sim, row),
              UnorderedElementsAreArray(Texts{member("ghost6"), "ghost6", member("ghost7"), "ghost7", "Ghost8"}));

  ws->WriteConfig(Config(row, {"ghost5", "ghost6", "ghost7", "ghost8", row.known}));
  Must({"apply"});
  WriteExternal(*sim, row, {"ghost6", "ghost7", "Ghost8", "ghost5"});
  if (HasFatalFailure()) return;
  ws->WriteConfig(Config(row, {"ghost7", row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{member("ghost7"), "ghost7", row.known}))
      << "after the create that found them";

  if (row.gained != Gained::kHost) return;

  std::string why;
  ASSERT_TRUE(RemoveFromState(*ws, Address(row, "ghost7"), &why)) << why;
  Must({"import", Address(row, "ghost7"), ImportId(row, "ghost7")});
  // brackenfold's import adopts none of the list: the apply takes it.
  if (IsBrackenfold(row)) Must({"apply"});
  ws->WriteConfig(Config(row, {row.known}));
  Must({"apply"});
  EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(Texts{row.known}));
}

// Unknown users and unknown groups share the rule's "externaluser": a name
// moved between a user membership's users and groups (brackenfold: in one
// resource, then between two; quillmoss: a replacement created before the
// destroy) is one value, which the giver leaves to the taker, whatever order
// the two run in. The taker runs first here, the order that lost it.
class SharedExternalList : public ExternalName {};

TEST_P(SharedExternalList, MovedBetweenUsersAndGroupsStays) {
  const ExternalRow& row = GetParam();
  Call(*sim, "sudorule_add", "ops");
  if (HasFatalFailure()) return;
  auto membership = [](const std::string& label, const std::string& body) {
    return "resource \"freeipa_sudo_rule_user_membership\" \"" + label + "\" {\n  name = \"ops\"\n" + body + "}\n";
  };
  const Texts held{"ghost9"};
  if (IsBrackenfold(row)) {
    ws->WriteConfig(membership("a", "  identifier = \"a\"\n  users = [\"ghost9\"]\n"));
    Must({"apply"});
    ws->WriteConfig(membership("a", "  identifier = \"a\"\n  groups = [\"ghost9\"]\n"));
    Must({"apply"});
    EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(held)) << "moved within one resource";
    // The giver waits for a host group the simulator holds back.
    sim->Fault(R"({"kind": "delay", "delay_ms": 1500, "method": "hostgroup_add"})");
    ws->WriteConfig("resource \"freeipa_hostgroup\" \"slow\" {\n  name = \"slow\"\n}\n" +
                    membership("a", "  identifier = \"a\"\n  groups = []\n  depends_on = [freeipa_hostgroup.slow]\n") +
                    membership("b", "  identifier = \"b\"\n  users = [\"ghost9\"]\n"));
    Must({"apply"});
    EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(held)) << "moved between two resources";
  } else {
    ws->WriteConfig(membership("m", "  user = \"ghost9\"\n"));
    Must({"apply"});
    ws->WriteConfig(membership("m", "  group = \"ghost9\"\n  lifecycle {\n    create_before_destroy = true\n  }\n"));
    Must({"apply"});
    EXPECT_THAT(RuleHolds(*sim, row), UnorderedElementsAreArray(held)) << "moved by a replacement";
  }
}

// Two names of one brackenfold list membership stand for one form: a group
// and the unknown user of that name share the value "externaluser" keeps,
// and a host's short name held as an external value stands for the host
// listed in full beside it. Taking the one out leaves the form the other
// stands for, and the apply that does so succeeds with nothing left to
// plan. A configured name held as a member keeps only that: the external
// value of its spelling goes with the removed name it also stands for.
// quillmoss keeps one member per resource.
struct SharedFormRow {
  std::string name;
  std::string type;  // "sudo_rule_user_membership"
  std::function<void(const Sim&)> setup;  // the directory and the rule "ops" before the create
  std::string before, after;              // the membership's lists
  Texts held_before, held_after;          // what the rule holds after each apply (TaggedHolds)
};

void PrintTo(const SharedFormRow& row, std::ostream* os) { *os << row.name; }

// What the rule "ops" holds of users and hosts, each value tagged with the
// attribute that holds it: "group:devs9", "externaluser:devs9".
Texts TaggedHolds(const Sim& sim) {
  freeipa::SudoruleShowArgs args{.Cn = "ops"};
  freeipa::SudoruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->SudoruleShow(&args, &opt);
  if (!res.ok()) return {res.status().ToString()};
  Texts out;
  auto tag = [&](const char* what, const freeipa::OptionalTexts& values) {
    for (const auto& v : values.value_or({})) out.push_back(std::string(what) + ":" + std::string(v));
  };
  const auto& r = res->Result;
  tag("user", r.MemberuserUser);
  tag("group", r.MemberuserGroup);
  tag("externaluser", r.Externaluser);
  tag("host", r.MemberhostHost);
  tag("externalhost", r.Externalhost);
  return out;
}

std::vector<SharedFormRow> SharedFormRows() {
  auto group = [](const Sim& sim) { Call(sim, "group_add", "devs9"); };
  return {
      // The group is a member, the unknown user its external value.
      {"user_membership_group_out", "sudo_rule_user_membership", group,
       "  users = [\"devs9\"]\n  groups = [\"devs9\"]\n", "  users = [\"devs9\"]\n",
       {"group:devs9", "externaluser:devs9"}, {"externaluser:devs9"}},
      // Neither is known: one external value stands for both.
      {"user_membership_unknown_group_out", "sudo_rule_user_membership", [](const Sim&) {},
       "  users = [\"devs9\"]\n  groups = [\"devs9\"]\n", "  users = [\"devs9\"]\n", {"externaluser:devs9"},
       {"externaluser:devs9"}},
      {"user_membership_user_out", "sudo_rule_user_membership", group,
       "  users = [\"devs9\"]\n  groups = [\"devs9\"]\n", "  groups = [\"devs9\"]\n",
       {"group:devs9", "externaluser:devs9"}, {"group:devs9"}},
      // An administrator put the host on the rule before it was enrolled.
      {"host_membership_short_name_out", "sudo_rule_host_membership",
       [](const Sim& sim) {
         Call(sim, "sudorule_add_host", "ops", R"({"host": ["web7"]})");
         Call(sim, "host_add", "web7.example.test", R"({"force": true})");
       },
       "  hosts = [\"web7\", \"web7.example.test\"]\n", "  hosts = [\"web7.example.test\"]\n",
       {"externalhost:web7", "host:web7.example.test"}, {"host:web7.example.test"}},
  };
}

class SharedForm : public e2e::SimTest, public ::testing::WithParamInterface<SharedFormRow> {
 protected:
  SharedForm() : SimTest(Brackenfold()) {}
};

TEST_P(SharedForm, StaysWithTheNameStillConfigured) {
  const SharedFormRow& row = GetParam();
  Call(*sim, "sudorule_add", "ops");
  row.setup(*sim);
  if (HasFatalFailure()) return;
  auto config = [&](const std::string& lists) {
    return "resource \"freeipa_" + row.type + "\" \"a\" {\n  name = \"ops\"\n  identifier = \"a\"\n" + lists + "}\n";
  };
  ws->WriteConfig(config(row.before));
  Must({"apply"});
  ASSERT_THAT(TaggedHolds(*sim), UnorderedElementsAreArray(row.held_before));

  ws->WriteConfig(config(row.after));
  Must({"apply"});
  EXPECT_THAT(TaggedHolds(*sim), UnorderedElementsAreArray(row.held_after));
  HostRun plan = Must({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

INSTANTIATE_TEST_SUITE_P(Brackenfold, SharedForm, ::testing::ValuesIn(SharedFormRows()),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(EveryExternalKind, ExternalName, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

// The rows of the user membership's users, of both programs.
std::vector<ExternalRow> UserRows() {
  std::vector<ExternalRow> out;
  for (const auto& row : Rows()) {
    if (row.type == "sudo_rule_user_membership" && row.gained == Gained::kUser) out.push_back(row);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(UsersAndGroups, SharedExternalList, ::testing::ValuesIn(UserRows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace stored_external_names_test
}  // namespace properties
