// The model and the oracle that judge the configured-names table, checked
// against FreeIPA's storing rule and a few sequences worked out by hand;
// and the generated rows, checked for the shapes of faults found through
// the CLI.
#include <gtest/gtest.h>

#include "testing/cli/name_oracle.h"
#include "testing/cli/name_row_generator.h"

namespace names {
namespace {

using Tags = std::vector<std::string>;
using Keys = std::set<std::string>;

struct StoreCase {
  const char* what;
  List list;
  Kind kind;
  const char* name;
  Tags before;  // values on the parent first ("externaluser:Devs")
  bool accepted;
  Tags after;
};

Value Parse(const std::string& tag) {
  const auto colon = tag.find(':');
  return {tag.substr(0, colon), tag.substr(colon + 1)};
}

TEST(NameModel, StoresAsFreeipaDoes) {
  Directory dir;
  dir.Add(Kind::kUser, "bob");
  dir.Add(Kind::kGroup, "devs");
  dir.Add(Kind::kHost, "web1.example.test");
  dir.Add(Kind::kHost, "db.example.test");
  dir.Add(Kind::kHost, "db.other.test");
  dir.Add(Kind::kHbacsvc, "sshd");
  const StoreCase cases[] = {
      {"a user found", List::kSudoUser, Kind::kUser, "Bob", {}, true, {"user:bob"}},
      {"an unknown user kept lower-cased", List::kSudoUser, Kind::kUser, "Ghost", {}, true, {"externaluser:ghost"}},
      {"an unknown group kept with the users", List::kSudoUser, Kind::kGroup, "ops", {}, true, {"externaluser:ops"}},
      {"an external value held in another case", List::kSudoUser, Kind::kUser, "ghost", {"externaluser:Ghost"}, true,
       {"externaluser:Ghost"}},
      {"a group and the user of its name are two values", List::kSudoUser, Kind::kGroup, "devs",
       {"externaluser:devs"}, true, {"externaluser:devs", "group:devs"}},
      {"a short host name finds its one host", List::kSudoHost, Kind::kHost, "WEB1", {}, true,
       {"host:web1.example.test"}},
      {"a short name several hosts share fails the command", List::kSudoHost, Kind::kHost, "db", {}, false, {}},
      {"an unknown host kept as given", List::kSudoHost, Kind::kHost, "Web9", {}, true, {"externalhost:web9"}},
      {"a final dot finds no host: an external host with the dot", List::kSudoHost, Kind::kHost,
       "web1.example.test.", {}, true, {"externalhost:web1.example.test."}},
      {"an HBAC rule refuses a host with a final dot", List::kHbacHost, Kind::kHost, "web1.example.test.", {}, true, {}},
      {"a host group refuses one too", List::kHostgroupMember, Kind::kHost, "web1.example.test.", {}, true, {}},
      {"an unknown host group refused", List::kSudoHost, Kind::kHostgroup, "hg", {}, true, {}},
      {"run-as users keep their own attribute", List::kSudoRunAsUser, Kind::kUser, "svc", {}, true,
       {"ipasudorunasextuser:svc"}},
      {"run-as groups keep their own attribute", List::kSudoRunAsGroup, Kind::kGroup, "devs", {}, true,
       {"runasgroup:devs"}},
      {"HBAC refuses an unknown user", List::kHbacUser, Kind::kUser, "ghost", {}, true, {}},
      {"HBAC finds a short host name", List::kHbacHost, Kind::kHost, "web1", {}, true, {"host:web1.example.test"}},
      {"HBAC finds a service in any case", List::kHbacService, Kind::kHbacsvc, "SSHD", {}, true, {"hbacsvc:sshd"}},
      {"a user group keeps no unknown user", List::kGroupMember, Kind::kUser, "ghost", {}, true, {}},
  };
  for (const auto& c : cases) {
    RuleValues rule;
    for (const auto& t : c.before) rule.Put(Parse(t));
    EXPECT_EQ(AddByCommand(rule, c.list, c.kind, c.name, dir), c.accepted) << c.what;
    EXPECT_EQ(rule.Tags(), c.after) << c.what;
  }
  // A remove takes the member it finds; a name that is no member falls back
  // on its external value.
  const StoreCase removals[] = {
      {"a member goes, its external value of that spelling stays", List::kSudoRunAsUser, Kind::kUser, "BOB",
       {"runasuser:bob", "ipasudorunasextuser:bob"}, true, {"ipasudorunasextuser:bob"}},
      {"a name that is no member takes its external value", List::kSudoRunAsUser, Kind::kUser, "bob",
       {"ipasudorunasextuser:Bob"}, true, {}},
      {"a group name reaches the external user a user name cannot", List::kSudoUser, Kind::kGroup, "bob",
       {"user:bob", "externaluser:bob"}, true, {"user:bob"}},
  };
  for (const auto& c : removals) {
    RuleValues rule;
    for (const auto& t : c.before) rule.Put(Parse(t));
    RemoveByCommand(rule, c.list, c.kind, c.name, dir);
    EXPECT_EQ(rule.Tags(), c.after) << c.what;
  }
}

TEST(NameModel, SomeExternalValuesNoRequestReaches) {
  RuleValues rule;
  for (const char* t : {"runasuser:svc", "ipasudorunasextuser:svc", "ipasudorunasextuser:other", "host:h.example.test",
                        "externalhost:h", "user:bob", "externaluser:bob"}) {
    rule.Put(Parse(t));
  }
  // The member of its spelling and another value staying: neither a remove
  // nor a delattr reaches it.
  EXPECT_TRUE(BeyondEveryRemove(List::kSudoRunAsUser, Parse("ipasudorunasextuser:svc"), rule, true));
  // The last value of its attribute: delattr takes it.
  EXPECT_FALSE(BeyondEveryRemove(List::kSudoRunAsUser, Parse("ipasudorunasextuser:svc"), rule, false));
  // externalhost keeps many values: delattr takes any.
  EXPECT_FALSE(BeyondEveryRemove(List::kSudoHost, Parse("externalhost:h"), rule, true));
  // A group remove reaches the external user where no group of the name is held.
  EXPECT_FALSE(BeyondEveryRemove(List::kSudoUser, Parse("externaluser:bob"), rule, true));
  rule.Put(Parse("group:bob"));
  EXPECT_TRUE(BeyondEveryRemove(List::kSudoUser, Parse("externaluser:bob"), rule, true));
}

Declared Bf(const std::string& local, std::vector<Name> names, const std::string& identifier = "r") {
  return {"freeipa_sudo_rule_user_membership." + local, identifier, std::move(names)};
}

Declared Qm(const std::string& local, Name name) { return {"freeipa_sudo_rule_user_membership." + local, "", {name}}; }

// Required, forbidden and allowed-but-not-required, as tags of keys.
struct Expected {
  Keys required, forbidden, free;
};

Expected Of(const Oracle& o) {
  const Bounds b = o.Now();
  Expected e{b.required, b.forbidden, {}};
  for (const auto& k : b.allowed) {
    if (!b.required.contains(k)) e.free.insert(k);
  }
  return e;
}

void ExpectBounds(const Oracle& o, const Keys& required, const Keys& forbidden, const Keys& free,
                  const std::string& what) {
  const Expected e = Of(o);
  EXPECT_EQ(e.required, required) << what;
  EXPECT_EQ(e.forbidden, forbidden) << what;
  EXPECT_EQ(e.free, free) << what;
}

TEST(NameOracle, SequencesWorkedByHand) {
  const Name user_devs{Kind::kUser, "devs"}, group_devs{Kind::kGroup, "devs"};
  {
    // A name moved from users to groups: the external user goes, the group comes.
    Oracle o(Program::kBrackenfold, List::kSudoUser);
    o.CreateObject(Kind::kGroup, "devs", false);
    EXPECT_TRUE(o.Apply({Bf("u", {user_devs})}, true, {}).failing.empty());
    ExpectBounds(o, {"externaluser:devs"}, {}, {}, "users = [devs]");
    o.Apply({Bf("u", {group_devs})}, true, {});
    ExpectBounds(o, {"group:devs"}, {"externaluser:devs"}, {}, "groups = [devs]");
  }
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    // A user created by hand while the name stays: the name stands for it,
    // the external value it stood for goes; whatever the program.
    Oracle o(p, List::kSudoUser);
    const Declared d = p == Program::kBrackenfold ? Bf("u", {user_devs}) : Qm("u_0", user_devs);
    o.Apply({d}, true, {});
    o.CreateObject(Kind::kUser, "devs", true);
    EXPECT_TRUE(o.Apply({d}, true, {}).failing.empty());
    ExpectBounds(o, {"user:devs"}, {"externaluser:devs"}, {}, ProgramTag(p));
  }
  {
    // Created by hand while the configuration drops the name: every form goes.
    Oracle o(Program::kBrackenfold, List::kSudoUser);
    const Name carl{Kind::kUser, "carl"}, keep{Kind::kUser, "kim"};
    o.CreateObject(Kind::kUser, "kim", false);
    o.Apply({Bf("u", {keep, carl})}, true, {});
    o.CreateObject(Kind::kUser, "carl", true);
    o.Apply({Bf("u", {keep})}, true, {});
    ExpectBounds(o, {"user:kim"}, {"externaluser:carl", "user:carl"}, {}, "carl dropped");
  }
  {
    // An administrator's external host of a short name stays while no
    // configured name has its spelling, may stay beside the name that
    // stands for the host, and leaves with the name.
    Oracle o(Program::kBrackenfold, List::kSudoHost);
    ASSERT_TRUE(o.AddToParent(Kind::kHost, "web6"));
    o.CreateObject(Kind::kHost, "web6.example.test", false);
    const Name full{Kind::kHost, "web6.example.test"}, short_name{Kind::kHost, "web6"};
    o.Apply({Bf("h", {full})}, true, {});
    ExpectBounds(o, {"externalhost:web6", "host:web6.example.test"}, {}, {}, "full name only");
    o.Apply({Bf("h", {full, short_name})}, true, {});
    ExpectBounds(o, {"host:web6.example.test"}, {}, {"externalhost:web6"}, "the short name beside");
    o.Apply({Bf("h", {full})}, true, {});
    ExpectBounds(o, {"host:web6.example.test"}, {"externalhost:web6"}, {}, "the short name taken out");
  }
  {
    // A group name taken out beside the user name of its spelling: the
    // group goes; the administrator's external user of that spelling may
    // stay, as the user name still has it.
    Oracle o(Program::kBrackenfold, List::kSudoUser);
    ASSERT_TRUE(o.AddToParent(Kind::kUser, "devs"));
    o.CreateObject(Kind::kUser, "devs", true);
    o.Apply({Bf("u", {user_devs, group_devs})}, true, {});
    o.Apply({Bf("u", {user_devs})}, true, {});
    ExpectBounds(o, {"user:devs"}, {"group:devs"}, {"externaluser:devs"}, "group taken out");
  }
  {
    // A final dot: a program may refuse the name; stored, it stands for
    // the host as host_add keys it.
    Oracle o(Program::kQuillmoss, List::kSudoHost);
    o.CreateObject(Kind::kHost, "web2.example.test", false);
    const Verdict out = o.Apply({Qm("h_0", {Kind::kHost, "web2.example.test."})}, true, {});
    EXPECT_TRUE(out.failing.empty());
    EXPECT_EQ(out.may_fail.size(), 1u);
    ExpectBounds(o, {"host:web2.example.test"}, {}, {}, "final dot");
  }
  {
    // A preserved user is no member: a sudo rule keeps its name as an
    // external user, an HBAC rule refuses it.
    Oracle sudo(Program::kBrackenfold, List::kSudoUser);
    sudo.CreateObject(Kind::kUser, "pat", true);
    sudo.DeleteObject(Kind::kUser, "pat");
    EXPECT_TRUE(sudo.Apply({Bf("u", {{Kind::kUser, "pat"}})}, true, {}).failing.empty());
    ExpectBounds(sudo, {"externaluser:pat"}, {}, {}, "preserved, sudo");
    Oracle hbac(Program::kQuillmoss, List::kHbacUser);
    EXPECT_FALSE(hbac.Apply({Qm("u_0", {Kind::kUser, "pat"})}, true, {}).failing.empty());
  }
  {
    // A short host name stands for what FreeIPA finds for it; where several
    // hosts share it, for the host stored, while that host lives.
    Oracle o(Program::kQuillmoss, List::kHbacHost);
    o.CreateObject(Kind::kHost, "web6.example.test", false);
    const Declared d = Qm("h_0", {Kind::kHost, "web6"});
    o.Apply({d}, true, {});
    o.CreateObject(Kind::kHost, "web6.other.test", false);
    EXPECT_TRUE(o.Apply({d}, true, {}).failing.empty());
    ExpectBounds(o, {"host:web6.example.test"}, {}, {}, "stored, then shared");
    o.DeleteObject(Kind::kHost, "web6.example.test");
    EXPECT_TRUE(o.Apply({d}, true, {}).failing.empty());
    ExpectBounds(o, {"host:web6.other.test"}, {"host:web6.example.test"}, {}, "its host deleted");
    // Stored anew (a replacement), a name several hosts share fails.
    o.CreateObject(Kind::kHost, "web6.third.test", false);
    EXPECT_FALSE(o.Apply({Qm("h_1", {Kind::kHost, "web6"})}, true, {}).failing.empty());
  }
  {
    // Two memberships trading their values: both stay.
    Oracle o(Program::kBrackenfold, List::kSudoUser);
    for (const char* u : {"x", "y"}) o.CreateObject(Kind::kUser, u, false);
    const Name x{Kind::kUser, "x"}, y{Kind::kUser, "y"};
    o.Apply({Bf("a", {x}, "a"), Bf("b", {y}, "b")}, true, {});
    o.Apply({Bf("a", {y}, "a"), Bf("b", {x}, "b")}, true, {});
    ExpectBounds(o, {"user:x", "user:y"}, {}, {}, "traded");
  }
  {
    // A run-as name stored as an external value; the directory gains the
    // user and an administrator puts the member on beside another external
    // value: nothing can take the stale value off, so it may stay, and no
    // apply fails for it. Once the member goes by hand, it must go.
    Oracle o(Program::kBrackenfold, List::kSudoRunAsUser);
    const Declared d{"freeipa_sudo_rule_runasuser_membership.r", "r", {{Kind::kUser, "svc"}}};
    ASSERT_TRUE(o.AddToParent(Kind::kUser, "other"));
    o.Apply({d}, true, {});
    o.CreateObject(Kind::kUser, "svc", true);
    ASSERT_TRUE(o.AddToParent(Kind::kUser, "svc"));
    Verdict out = o.Apply({d}, true, {});
    EXPECT_TRUE(out.failing.empty());
    EXPECT_TRUE(out.features.contains("beyond-reach:stale:ipasudorunasextuser"));
    ExpectBounds(o, {"ipasudorunasextuser:other", "runasuser:svc"}, {}, {"ipasudorunasextuser:svc"},
                 "the member put on by hand");
    o.RemoveFromParent(Kind::kUser, "svc");
    out = o.Apply({d}, true, {});
    EXPECT_TRUE(out.features.contains("reached-again:stale:ipasudorunasextuser"));
    ExpectBounds(o, {"ipasudorunasextuser:other", "runasuser:svc"}, {"ipasudorunasextuser:svc"}, {},
                 "the member taken off by hand");
  }
  {
    // The same without another external value: delattr takes the last one.
    Oracle o(Program::kQuillmoss, List::kSudoRunAsGroup);
    const Declared d = {"freeipa_sudo_rule_runasgroup_membership.r_0", "", {{Kind::kGroup, "batch"}}};
    o.Apply({d}, true, {});
    o.CreateObject(Kind::kGroup, "batch", false);
    ASSERT_TRUE(o.AddToParent(Kind::kGroup, "batch"));
    o.Apply({d}, true, {});
    ExpectBounds(o, {"runasgroup:batch"}, {"ipasudorunasextgroup:batch"}, {}, "no other external value");
  }
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    // A run-as name stored as an external value beside another name stored
    // so; the directory gains the user and an administrator puts the member
    // on; then the other name is taken out. brackenfold's one membership
    // takes the stale value off with the other (one delattr empties the
    // attribute). quillmoss's membership of the name takes no step: it
    // planned from a refresh where the other value stayed, so the stale
    // value may stay for that apply, and goes in the next.
    Oracle o(p, List::kSudoRunAsUser);
    const Name svc{Kind::kUser, "svc"}, gone{Kind::kUser, "gone"};
    const std::string type = "freeipa_sudo_rule_runasuser_membership.";
    auto config = [&](bool with_gone) {
      if (p == Program::kBrackenfold) {
        return std::vector<Declared>{{type + "r", "r", with_gone ? std::vector{svc, gone} : std::vector{svc}}};
      }
      std::vector<Declared> out{{type + "r_0", "", {svc}}};
      if (with_gone) out.push_back({type + "r_1", "", {gone}});
      return out;
    };
    o.Apply(config(true), true, {});
    o.CreateObject(Kind::kUser, "svc", true);
    ASSERT_TRUE(o.AddToParent(Kind::kUser, "svc"));
    EXPECT_TRUE(o.Apply(config(false), true, {}).failing.empty());
    const std::string what = std::string(ProgramTag(p)) + ": the other name taken out";
    if (p == Program::kBrackenfold) {
      ExpectBounds(o, {"runasuser:svc"}, {"ipasudorunasextuser:gone", "ipasudorunasextuser:svc"}, {}, what);
      continue;
    }
    ExpectBounds(o, {"runasuser:svc"}, {"ipasudorunasextuser:gone"}, {"ipasudorunasextuser:svc"}, what);
    const Verdict next = o.Apply(config(false), true, {});
    EXPECT_TRUE(next.features.contains("reached-again:stale:ipasudorunasextuser"));
    ExpectBounds(o, {"runasuser:svc"}, {"ipasudorunasextuser:gone", "ipasudorunasextuser:svc"}, {},
                 "quillmoss: the apply after");
  }
  {
    // A destroy that fails keeps its object in Terraform's state: declared
    // again, it is updated from there, so a short host name keeps standing
    // for the host FreeIPA stored though another host now shares its label
    // (stored anew, it would fail).
    for (bool failed : {true, false}) {
      Oracle o(Program::kBrackenfold, List::kSudoHost);
      o.CreateObject(Kind::kHost, "web7.example.test", false);
      const Declared m{"freeipa_sudo_rule_host_membership.m", "m", {{Kind::kHost, "web7"}}};
      o.Apply({m}, true, {});
      o.CreateObject(Kind::kHost, "web7.other.test", false);
      o.Apply({}, true, {});
      if (failed) o.Failed({m.address});
      EXPECT_EQ(o.Apply({m}, true, {}).failing.empty(), failed) << (failed ? "kept after its destroy failed" : "created");
    }
  }
  {
    // A short host name stored as an external host keeps standing for it
    // once a host is enrolled under that label.
    Oracle o(Program::kQuillmoss, List::kSudoHost);
    const Declared d = Qm("h_0", {Kind::kHost, "web8"});
    o.Apply({d}, true, {});
    o.CreateObject(Kind::kHost, "web8.example.test", false);
    o.Apply({d}, true, {});
    ExpectBounds(o, {"externalhost:web8"}, {}, {}, "a host enrolled later");
  }
  {
    // A name given from one membership to another of the same spelling,
    // where its object appeared by hand and another external value stays:
    // the taker's member makes the giver's external value unreachable, so
    // it may stay.
    Oracle o(Program::kBrackenfold, List::kSudoRunAsGroup);
    ASSERT_TRUE(o.AddToParent(Kind::kGroup, "other"));
    const Name batch{Kind::kGroup, "batch"};
    o.Apply({{"freeipa_sudo_rule_runasgroup_membership.a", "a", {batch}}}, true, {});
    o.CreateObject(Kind::kGroup, "batch", false);
    o.Apply({{"freeipa_sudo_rule_runasgroup_membership.b", "b", {batch}}}, true, {});
    ExpectBounds(o, {"ipasudorunasextgroup:other", "runasgroup:batch"}, {}, {"ipasudorunasextgroup:batch"},
                 "given over to the member");
  }
  {
    // `state rm` and an import by the identifier, which names no member:
    // what the forgotten names stood for may stay.
    Oracle o(Program::kBrackenfold, List::kSudoUser);
    o.CreateObject(Kind::kGroup, "devs", false);
    o.Apply({Bf("u", {user_devs})}, true, {});
    const auto imports = o.ForgetAll({Bf("u", {group_devs})}, {"externaluser:devs"});
    ASSERT_EQ(imports.size(), 1u);
    o.Apply({Bf("u", {group_devs})}, true, imports);
    ExpectBounds(o, {"group:devs"}, {}, {"externaluser:devs"}, "after state rm");
  }
}

// Each order of a trade is forced: brackenfold's memberships each wait for
// the one before (depends_on), quillmoss's later removals are held by
// stage; and the orders run cut are one of each class that renaming the
// memberships round the cycle leaves alike.
TEST(NameRows, TradesForceEachOrder) {
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    std::map<int, int> cut_orders;  // traders -> orders run cut, on one list
    for (Row row : TradeRows(p)) {
      row.id = 7;
      if (row.list != List::kSudoUser || row.subject != Subject::kUser || row.giver != Giver::kPlain) continue;
      const Scenario s = BuildScenario(row);
      const std::string order = TradeOrder(row);
      ASSERT_EQ(order.size(), static_cast<size_t>(row.traders));
      for (size_t k = 1; k < order.size(); ++k) {
        const size_t later = static_cast<size_t>(order[k] - 'a'), before = static_cast<size_t>(order[k - 1] - 'a');
        if (p == Program::kBrackenfold) {
          EXPECT_EQ(s.second[later].depends_on, std::vector<std::string>{s.second[before].address}) << order;
        } else {
          ASSERT_EQ(s.order.size(), order.size() - 1) << order;
          EXPECT_EQ(s.order[k - 1].stage, static_cast<int>(k)) << order;
          EXPECT_EQ(s.order[k - 1].value, s.first[later].names.front().text) << order;
        }
      }
      cut_orders[row.traders] += RunsCut(row);
    }
    EXPECT_EQ(cut_orders, (std::map<int, int>{{2, 1}, {3, 2}})) << ProgramTag(p);
  }
  // A held or refused brackenfold giver: its taker depends on a sudo rule
  // whose creation is held until the giver settled, not on the giver; a
  // refused one adds a name the list refuses, and the third configuration
  // is the trade without it.
  for (Row row : TradeRows(Program::kBrackenfold)) {
    row.id = 7;
    if (row.list != List::kSudoHost || row.subject != Subject::kFull || row.giver == Giver::kPlain) continue;
    const Scenario s = BuildScenario(row);
    ASSERT_EQ(s.order.size(), 1u);
    EXPECT_EQ(s.order[0].parent, "c7g1");
    EXPECT_EQ(s.second[1].depends_on, std::vector<std::string>{"freeipa_sudo_rule.c7_gate1"});
    EXPECT_TRUE(s.interrupt_after_rest);
    const bool refused = row.giver == Giver::kRefused;
    EXPECT_EQ(s.goes_on_after_failure, refused);
    EXPECT_EQ(s.second[0].names.size(), refused ? 2u : 1u);
    EXPECT_EQ(s.third[0].names, refused ? std::vector<Name>{s.second[0].names.front()} : s.first[0].names);
  }
}

// A roll-back: m gives its name to n and is destroyed, then declared
// again, then the name is taken out of m, then m goes; brackenfold's n
// depended on m, quillmoss's removal of the name is held.
TEST(NameRows, RollBackGoesThroughFiveConfigurations) {
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    for (const Row& generated : AllRows(p)) {
      if (generated.change != Change::kRollBack || generated.list != List::kSudoUser ||
          generated.subject != Subject::kUser || generated.base != Kind::kUser || generated.capitals) {
        continue;
      }
      Row row = generated;
      row.id = 9;
      const Scenario s = BuildScenario(row);
      EXPECT_EQ(s.applies, 5);
      EXPECT_TRUE(s.goes_on_after_cut);
      EXPECT_EQ(s.third.size(), s.first.size());
      const auto names = [](const std::vector<Declared>& config) {
        std::set<std::string> out;
        for (const auto& d : config) {
          for (const auto& n : d.names) out.insert(d.address.substr(d.address.find('.') + 1, 4) + ":" + n.text);
        }
        return out;
      };
      if (p == Program::kBrackenfold) {
        EXPECT_EQ(names(s.second), (std::set<std::string>{"c9_n:n9j", "c9_n:n9"})) << row.Label();
        EXPECT_EQ(names(s.fourth), (std::set<std::string>{"c9_m:n9k", "c9_n:n9j"})) << row.Label();
        EXPECT_EQ(s.first.back().depends_on, std::vector<std::string>{s.first.front().address});
      } else {
        EXPECT_EQ(names(s.second), (std::set<std::string>{"c9_n:n9j", "c9_n:n9"})) << row.Label();
        ASSERT_EQ(s.order.size(), 1u);
        EXPECT_EQ(s.order[0].value, "n9");
      }
      EXPECT_EQ(names(s.fifth).size(), 1u);
      break;
    }
  }
}

// Whatever seed a run draws (the table's is drawn per run): 65's covering
// holds every shape, 1's lacks one (a quillmoss run-as replacement) and
// takes it besides. A printed seed replays its table.
TEST(NameRows, GeneratedRowsHoldTheKnownFaultShapes) {
  auto table = [](const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Label() + (r.one_cut_lost ? " lost" : " ctrl_c"));
    return out;
  };
  for (const uint32_t seed : {65u, 1u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto rows = GenerateRows(seed);
    std::set<std::string> labels;
    for (const auto& r : rows) labels.insert(r.Label());
    EXPECT_EQ(labels.size(), rows.size());
    for (const auto& shape : KnownFaultShapes()) {
      for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
        if (p == Program::kQuillmoss && shape.brackenfold_only) continue;
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.program == p && shape.matches(r); }))
            << shape.description << " (" << ProgramTag(p) << ")";
      }
    }
    if (seed == 1) {
      EXPECT_EQ(table(GenerateRows(seed)), table(rows)) << "the same seed, another table";
    }
    std::map<std::string, int> by_group;
    for (const auto& r : rows) ++by_group[std::string(ProgramTag(r.program)) + " " + (r.change == Change::kTrade ? "trade" : FlowName(r.flow))];
    for (const auto& [group, n] : by_group) std::printf("seed %u, %s: %d rows\n", seed, group.c_str(), n);
  }
}

}  // namespace
}  // namespace names
