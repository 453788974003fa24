#include "freeipa/name_values.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "freeipa/member_keys.h"
#include "freeipa/value_removal.h"

namespace freeipa {
namespace {

using Texts = std::vector<std::string>;

const NameList kUsers{"user", "externaluser"};
const NameList kGroups{"group", "externaluser"};
const NameList kSudoHosts{"host", "externalhost"};
const NameList kHbacHosts{"host", ""};

// A directory of users alice and devs, the group devs, the hosts
// web1.example.test, db1.example.test and db1.other.test; it counts what
// it is asked.
struct Directory {
  std::vector<std::string> asked;
  NameValues::Lookup Lookup() {
    return [this](std::string_view kind, const std::string& name) -> Result<std::string> {
      asked.push_back(std::string(kind) + " " + name);
      const std::set<std::string> users{"alice", "devs"}, groups{"devs"};
      if (kind == "user" && users.contains(MemberNameKey("user", name))) return MemberNameKey("user", name);
      if (kind == "group" && groups.contains(MemberNameKey("group", name))) return MemberNameKey("group", name);
      if (kind == "host") {
        const std::string key = HostNameKey(name);
        if (key == "web1" || key == "web1.example.test") return std::string("web1.example.test");
        if (key == "db1.example.test") return key;
        if (key == "db1") {
          return Status::FromError({"The search criteria was not specific enough.", 4027, "SingleMatchExpected"});
        }
      }
      return Status::FromError({name + ": not found", 4001, "NotFound"});
    };
  }
};

std::string Shown(const NameList& list, const Result<NameValue>& value) {
  return value.ok() ? value->Claim(list) : "error " + value.status().ToString();
}

// What a name stands for, by what the directory has and what the parent
// holds; and whether a read finds it held, asking only where it must.
TEST(NameValues, OneDecision) {
  struct Case {
    const char* why;
    NameList list;
    std::string name;
    HeldList held;
    std::string value;  // its claim
    bool held_now;
    size_t lookups_to_hold;  // what Holds asked
  } cases[] = {
      {"a user held as a member", kUsers, "Alice", {{"alice"}, {}}, "user:alice", true, 0},
      {"a user the directory has, held as an external value only", kUsers, "alice", {{}, {"alice"}}, "user:alice",
       false, 1},
      {"an unknown user held as an external value", kUsers, "ghost", {{}, {"ghost"}}, "externaluser:ghost", true, 1},
      {"an unknown user held in capitals", kUsers, "ghost", {{}, {"Ghost"}}, "externaluser:ghost", true, 1},
      {"a user held in neither form: no lookup", kUsers, "alice", {{}, {}}, "user:alice", false, 0},
      {"a group, beside the external user of its name", kGroups, "devs", {{}, {"devs"}}, "group:devs", false, 1},
      {"an unknown group is an external user value", kGroups, "ops", {{}, {"ops"}}, "externaluser:ops", true, 1},
      {"a short host name finds its host", kSudoHosts, "WEB1", {{"web1.example.test"}, {}},
       "host:web1.example.test", true, 1},
      {"a short host name beside an administrator's external value", kSudoHosts, "web1",
       {{}, {"web1"}}, "host:web1.example.test", false, 1},
      {"an unknown short host name", kSudoHosts, "app9", {{}, {"app9"}}, "externalhost:app9", true, 1},
      {"a full host name the directory has", kSudoHosts, "web1.example.test.", {{}, {"web1.example.test"}},
       "host:web1.example.test", false, 1},
      {"HBAC keeps no external values", kHbacHosts, "ghost.example.test", {{}, {}}, "host:ghost.example.test",
       false, 0},
  };
  for (const auto& c : cases) {
    Directory directory;
    NameValues values(directory.Lookup());
    auto held = values.Holds(c.list, c.name, c.held);
    ASSERT_TRUE(held.ok()) << c.why << ": " << held.status().ToString();
    EXPECT_EQ(*held, c.held_now) << c.why;
    EXPECT_EQ(directory.asked.size(), c.lookups_to_hold) << c.why;
    EXPECT_EQ(Shown(c.list, values.Of(c.list, c.name, &c.held)), c.value) << c.why;
  }
}

// A short host name keeps what FreeIPA stored for it, whatever the
// directory finds now; without a record, one that finds several hosts is
// FreeIPA's refusal.
TEST(NameValues, ShortHostNameRecord) {
  Directory directory;
  NameValues values(directory.Lookup());
  values.hosts().Remember("web1", "web1");
  values.hosts().Remember("app", "app.example.test");
  EXPECT_EQ(Shown(kSudoHosts, values.Of(kSudoHosts, "web1")), "externalhost:web1");
  EXPECT_EQ(Shown(kSudoHosts, values.Of(kSudoHosts, "app")), "host:app.example.test");
  EXPECT_TRUE(directory.asked.empty());
  auto several = values.Of(kSudoHosts, "db1");
  ASSERT_FALSE(several.ok());
  EXPECT_TRUE(FoundSeveralHosts(several.status()));
}

// A name that leaves takes every value the parent shows for it: the member
// it finds, the host its record names, the external value of its
// spelling; a short name several hosts share, the one held under its label.
TEST(NameValues, FormsOfANameThatLeaves) {
  struct Case {
    const char* why;
    NameList list;
    std::string name;
    std::string recorded;  // a short host name's record
    HeldList held;
    Texts forms;
  } cases[] = {
      {"a user in both forms", kUsers, "alice", "", {{"alice", "bob"}, {"alice", "ghost"}},
       {"user:alice", "externaluser:alice"}},
      {"an external value in capitals", kGroups, "ghost", "", {{}, {"Ghost"}}, {"externaluser:ghost"}},
      {"a short host name and an administrator's value of its spelling", kSudoHosts, "web1", "",
       {{"web1.example.test"}, {"web1"}}, {"host:web1.example.test", "externalhost:web1"}},
      {"the recorded host, renamed away since", kSudoHosts, "app", "app.example.test", {{"app.example.test"}, {}},
       {"host:app.example.test"}},
      {"several hosts under the label, one held", kSudoHosts, "db1", "", {{"db1.other.test", "x.example.test"}, {}},
       {"host:db1.other.test"}},
  };
  for (const auto& c : cases) {
    Directory directory;
    NameValues values(directory.Lookup());
    if (!c.recorded.empty()) values.hosts().Remember(c.name, c.recorded);
    auto forms = values.FormsHeld(c.list, c.name, c.held);
    ASSERT_TRUE(forms.ok()) << c.why << ": " << forms.status().ToString();
    Texts claims;
    for (const auto& f : *forms) claims.push_back(f.Claim(c.list));
    EXPECT_EQ(claims, c.forms) << c.why;
  }
  Directory directory;
  NameValues values(directory.Lookup());
  EXPECT_FALSE(values.FormsHeld(kSudoHosts, "db1", {{"db1.example.test", "db1.other.test"}, {}}).ok())
      << "two hosts held under the label: which one the name stood for is unknown";
}

// An external value goes by a remove under a kind that holds no member of
// its name, or after the member of that kind goes; never by one that would
// take a member the configuration keeps.
TEST(ValueRemoval, ReachesEachValueAsStored) {
  const std::vector<NameList> lists{kUsers, kGroups};
  const NameValue ext_devs{true, "devs"}, group_devs{false, "devs"}, user_devs{false, "devs"};
  struct Case {
    const char* why;
    std::vector<HeldList> held;
    std::vector<ListedValue> values;
    std::vector<std::vector<Texts>> calls;  // first, second: by kind
    size_t unreachable;
  } cases[] = {
      {"the external user beside the group kept", {{{}, {"devs"}}, {{"devs"}, {"devs"}}}, {{0, ext_devs}},
       {{{"devs"}, {}}, {{}, {}}}, 0},
      {"the external user beside the user kept", {{{"devs"}, {"devs"}}, {{}, {"devs"}}}, {{1, ext_devs}},
       {{{}, {"devs"}}, {{}, {}}}, 0},
      {"the user and its external value both go", {{{"devs"}, {"devs"}}, {{"devs"}, {"devs"}}},
       {{0, user_devs}, {0, ext_devs}}, {{{"devs"}, {}}, {{"devs"}, {}}}, 0},
      {"a user and a group of the name both stay, and another value", {{{"devs"}, {"Devs", "ops"}}, {{"devs"}, {"Devs", "ops"}}},
       {{0, ext_devs}}, {{{}, {}}, {{}, {}}}, 1},
      {"a value not held sends nothing", {{{}, {}}, {{}, {}}}, {{0, ext_devs}, {1, group_devs}},
       {{{}, {}}, {{}, {}}}, 0},
  };
  for (const auto& c : cases) {
    const ValueRemovalPlan plan = PlanValueRemoval(lists, c.held, c.values, false);
    EXPECT_EQ(plan.first, c.calls[0]) << c.why;
    EXPECT_EQ(plan.second, c.calls[1]) << c.why;
    EXPECT_EQ(plan.unreachable.size(), c.unreachable) << c.why;
  }
  // A value nothing else reaches goes by delattr where the attribute keeps
  // no other: FreeIPA takes such an attribute only empty.
  const ValueRemovalPlan alone =
      PlanValueRemoval(lists, {{{"devs"}, {"Devs"}}, {{"devs"}, {"Devs"}}}, {{0, ext_devs}}, false);
  EXPECT_TRUE(alone.unreachable.empty());
  EXPECT_EQ(alone.external_delattr, (std::vector<Texts>{{"Devs"}, {}}));
  // A member another resource claims in this run is never named to reach
  // an external value: it may land first.
  const ValueRemovalPlan claimed = PlanValueRemoval(
      lists, {{{}, {"devs"}}, {{}, {"devs"}}}, {{0, ext_devs}}, false,
      [](size_t list, const NameValue&) { return list == 0; });
  EXPECT_EQ(claimed.first, (std::vector<Texts>{{}, {"devs"}}));
  const ValueRemovalPlan hosts =
      PlanValueRemoval({kSudoHosts}, {{{"web1.example.test"}, {"WEB1"}}}, {{0, {true, "web1"}}}, true);
  EXPECT_EQ(hosts.external_hosts, std::vector<Texts>{{"WEB1"}}) << "as the rule spells it";
}

}  // namespace
}  // namespace freeipa
