// The model that judges the configured-names table, checked against
// FreeIPA's storing rule and a few sequences worked out by hand; and the
// generated rows, checked for the shapes of faults found by hand.
#include <gtest/gtest.h>

#include "testing/cli/name_expectation.h"
#include "testing/cli/name_row_generator.h"

namespace names {
namespace {

using Tags = std::vector<std::string>;

struct StoreCase {
  const char* what;
  List list;
  Kind kind;
  const char* name;
  Tags before;  // values on the rule first ("externaluser:Devs")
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
      {"an unknown host group refused", List::kSudoHost, Kind::kHostgroup, "hg", {}, true, {}},
      {"run-as users keep their own attribute", List::kSudoRunAsUser, Kind::kUser, "svc", {}, true,
       {"ipasudorunasextuser:svc"}},
      {"run-as groups keep their own attribute", List::kSudoRunAsGroup, Kind::kGroup, "devs", {}, true,
       {"runasgroup:devs"}},
      {"HBAC refuses an unknown user", List::kHbacUser, Kind::kUser, "ghost", {}, true, {}},
      {"HBAC finds a short host name", List::kHbacHost, Kind::kHost, "web1", {}, true, {"host:web1.example.test"}},
  };
  for (const auto& c : cases) {
    RuleValues rule;
    for (const auto& t : c.before) rule.Put(Parse(t));
    EXPECT_EQ(AddByCommand(rule, c.list, c.kind, c.name, dir), c.accepted) << c.what;
    EXPECT_EQ(rule.Tags(), c.after) << c.what;
  }
}

TEST(NameModel, RecordHoldsWhileItsObjectLives) {
  Directory dir;
  const Value external{"externalhost", "web6"};
  dir.Add(Kind::kHost, "web6.example.test");
  EXPECT_EQ(ValueOf(List::kSudoHost, Kind::kHost, "web6", dir, &external).value.Tag(), "externalhost:web6");
  EXPECT_EQ(ValueOf(List::kSudoHost, Kind::kHost, "web6", dir, nullptr).value.Tag(), "host:web6.example.test");
  const Value host{"host", "web6.example.test"};
  dir.Add(Kind::kHost, "web6.other.test");
  EXPECT_EQ(ValueOf(List::kSudoHost, Kind::kHost, "web6", dir, &host).value.Tag(), "host:web6.example.test");
  dir.Remove(Kind::kHost, "web6.example.test");
  EXPECT_EQ(ValueOf(List::kSudoHost, Kind::kHost, "web6", dir, &host).value.Tag(), "host:web6.other.test");
}

Declared Bf(const std::string& local, std::vector<Name> names, const std::string& identifier = "r") {
  return {"freeipa_sudo_rule_user_membership." + local, identifier, std::move(names)};
}

// A name moved from users to groups: the external user goes, the group
// comes; quillmoss's and brackenfold's records differ where the name comes
// to stand for another value by hand.
TEST(NameModel, SequencesWorkedByHand) {
  {
    Expectation m(Program::kBrackenfold, List::kSudoUser);
    m.directory().Add(Kind::kGroup, "devs");
    EXPECT_TRUE(m.Apply({Bf("u", {{Kind::kUser, "devs"}})}, true, {}).failing.empty());
    EXPECT_EQ(m.rule().Tags(), Tags{"externaluser:devs"});
    m.Apply({Bf("u", {{Kind::kGroup, "devs"}})}, true, {});
    EXPECT_EQ(m.rule().Tags(), Tags{"group:devs"});
  }
  for (Program p : {Program::kBrackenfold, Program::kQuillmoss}) {
    Expectation m(p, List::kSudoUser);
    const Declared d = p == Program::kBrackenfold ? Bf("u", {{Kind::kUser, "devs"}}) : Bf("u", {{Kind::kUser, "devs"}}, "");
    m.Apply({d}, true, {});
    m.directory().Add(Kind::kUser, "devs");
    m.Apply({d}, true, {});
    EXPECT_EQ(m.rule().Tags(), (p == Program::kBrackenfold ? Tags{"user:devs"} : Tags{"externaluser:devs", "user:devs"}));
  }
  {
    // An administrator's external host of a short name stays while the name
    // stands for the host, and leaves with the name.
    Expectation m(Program::kBrackenfold, List::kSudoHost);
    m.rule().Put({"externalhost", "web6"});
    m.directory().Add(Kind::kHost, "web6.example.test");
    const Name full{Kind::kHost, "web6.example.test"}, short_name{Kind::kHost, "web6"};
    m.Apply({Bf("h", {full})}, true, {});
    m.Apply({Bf("h", {full, short_name})}, true, {});
    EXPECT_EQ(m.rule().Tags(), (Tags{"externalhost:web6", "host:web6.example.test"}));
    m.Apply({Bf("h", {full})}, true, {});
    EXPECT_EQ(m.rule().Tags(), Tags{"host:web6.example.test"});
  }
  {
    // Replaced, created first: the new resource wants the group, the old
    // one's external user of the same spelling goes.
    Expectation m(Program::kBrackenfold, List::kSudoUser);
    m.directory().Add(Kind::kGroup, "devs");
    const Name user{Kind::kUser, "devs"}, group{Kind::kGroup, "devs"};
    m.Apply({Bf("u", {user, group}, "a")}, true, {});
    EXPECT_EQ(m.rule().Tags(), (Tags{"externaluser:devs", "group:devs"}));
    Declared next = Bf("u", {group}, "b");
    next.create_before_destroy = true;
    const auto out = m.Apply({next}, true, {});
    EXPECT_TRUE(out.acting.contains(next.address));
    EXPECT_EQ(m.rule().Tags(), Tags{"group:devs"});
  }
}

TEST(NameRows, GeneratedRowsHoldTheKnownFaultShapes) {
  const auto rows = GenerateRows(61);
  std::set<std::string> labels;
  for (const auto& r : rows) labels.insert(r.Label());
  EXPECT_EQ(labels.size(), rows.size());
  for (const auto& shape : KnownFaultShapes()) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return shape.Matches(r, ModelFeatures(r)); }))
        << shape.description;
  }
  std::printf("%zu rows\n", rows.size());
}

}  // namespace
}  // namespace names
