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
      if (row.list != List::kSudoUser || row.subject != Subject::kUser) continue;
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
}

TEST(NameRows, GeneratedRowsHoldTheKnownFaultShapes) {
  const auto rows = GenerateRows(65);
  std::set<std::string> labels;
  for (const auto& r : rows) labels.insert(r.Label());
  EXPECT_EQ(labels.size(), rows.size());
  for (const auto& shape : KnownFaultShapes()) {
    for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.program == p && shape.matches(r); }))
          << shape.description << " (" << ProgramTag(p) << ")";
    }
  }
  std::map<std::string, int> by_group;
  for (const auto& r : rows) ++by_group[std::string(ProgramTag(r.program)) + " " + (r.change == Change::kTrade ? "trade" : FlowName(r.flow))];
  for (const auto& [group, n] : by_group) std::printf("%s: %d rows\n", group.c_str(), n);
}

}  // namespace
}  // namespace names
