#include "freeipa/member_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "freeipa/held_forms.h"
#include "freeipa/member_claims.h"
#include "freeipa/member_keys.h"

namespace freeipa {
namespace {

TEST(MemberNames, ComparedAsFreeIPAFindsThem) {
  struct Case {
    const char* kind;
    const char* given;
    const char* held;
    bool same;
  } cases[] = {
      {"user", "Alice", "alice", true},
      {"hbacsvcgroup", "sudo", "Sudo", true},
      {"sudocmdgroup", "DBA-Tools", "dba-tools", true},
      {"sudocmd", "/usr/bin/Less", "/usr/bin/less", false},  // case-exact
      {"sudocmd", "/usr/bin/less", "/usr/bin/less", true},
      {"host", "WEB1.example.test.", "web1.example.test", true},
      // A short name is only the host FreeIPA finds for it, never by its
      // first label.
      {"host", "web1", "web1.example.test", false},
      {"host", "web1.example.test", "web1", false},
      {"host", "WEB1", "web1", true},
      {"host", "web", "web1.example.test", false},
      {"host", "web1.other.test", "web1.example.test", false},
      {"user", "alice", "alice2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameMemberName(c.kind, c.given, c.held), c.same) << c.kind << " " << c.given << " " << c.held;
  }
}

// A host name with final dots is refused, and the name it advises is one
// that is not refused in turn.
TEST(MemberNames, FinalDotRefusalAdvisesTheBareName) {
  struct Case {
    const char* kind;
    std::string name;
    const char* ends;     // null: not refused
    const char* advised;  // null: no name to advise
  } cases[] = {
      {"host", "web1.example.test.", "a dot", "web1.example.test"},
      {"host", "web1.", "a dot", "web1"},
      {"host", "web1..", "dots", "web1"},
      {"host", "..", "dots", nullptr},
      {"host", ".", nullptr, nullptr},
      {"host", "web1.example.test", nullptr, nullptr},
      {"user", "alice.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    std::string want;
    if (c.ends) {
      want = "\"" + c.name + "\" ends with " + c.ends +
             ", which FreeIPA's member commands take as part of the host name";
      if (c.advised) want += "; write \"" + std::string(c.advised) + "\"";
    }
    EXPECT_EQ(MemberNameRefusal(c.kind, c.name), want) << c.kind << " " << c.name;
    if (c.advised) {
      EXPECT_EQ(MemberNameRefusal(c.kind, c.advised), "") << c.advised;
    }
  }
}

TEST(MemberNames, SlashOnlyWhereNamesMayHoldIt) {
  for (const char* kind : {"user", "group", "host", "hostgroup"}) EXPECT_FALSE(MemberNameMayHoldSlash(kind)) << kind;
  for (const char* kind : {"hbacsvc", "hbacsvcgroup", "sudocmd", "sudocmdgroup"}) {
    EXPECT_TRUE(MemberNameMayHoldSlash(kind)) << kind;
  }
  EXPECT_EQ(ExternalMemberAttribute("ipasudorunas", "user"), "ipasudorunasextuser");
  EXPECT_EQ(ExternalMemberAttribute("memberuser", "group"), "externaluser");
  EXPECT_EQ(ExternalMemberAttribute("memberservice", "hbacsvc"), "");
}

// A short host name is keyed by the host FreeIPA finds for it, asked once;
// one it finds none or several for keys as itself, other failures are
// errors.
TEST(MemberNames, ShortHostNamesKeyedByTheHostFound) {
  int lookups = 0;
  MemberKeys keys([&](const std::string& name) -> Result<std::string> {
    ++lookups;
    if (name == "web1") return std::string("WEB1.example.test");
    if (name == "db1") return Status::FromError({"The search criteria was not specific enough.", 4027, "SingleMatchExpected"});
    if (name == "down") return Status::FromText("connection refused");
    return Status::FromError({name + ": host not found", 4001, "NotFound"});
  });
  EXPECT_EQ(*keys.Key("host", "web1"), "web1.example.test");
  EXPECT_EQ(*keys.Key("host", "web1"), "web1.example.test");
  EXPECT_EQ(*keys.Key("host", "Laptop"), "laptop");
  EXPECT_EQ(*keys.Key("host", "db1"), "db1");
  EXPECT_EQ(*keys.Key("host", "web2.example.test."), "web2.example.test");
  EXPECT_EQ(*keys.Key("user", "web1"), "web1");
  EXPECT_EQ(lookups, 3);
  auto down = keys.Key("host", "down");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.status().ToString(), "looking up host down: connection refused");

  // A parent of hosts only refuses a short name that finds no single host.
  EXPECT_EQ(*keys.HostKey("web1"), "web1.example.test");
  EXPECT_EQ(*keys.HostKey("Web2.Example.Test."), "web2.example.test");
  auto several = keys.HostKey("db1");
  ASSERT_FALSE(several.ok());
  EXPECT_TRUE(FoundSeveralHosts(several.status()));
  EXPECT_EQ(several.status().ToString(),
            "looking up host db1: SingleMatchExpected (4027): The search criteria was not specific enough.");
  EXPECT_EQ(keys.HostKey("Laptop").status().ToString(),
            "looking up host Laptop: NotFound (4001): Laptop: host not found");
  EXPECT_FALSE(FoundSeveralHosts(keys.HostKey("down").status()));
  EXPECT_EQ(lookups, 5);
}

// A short name stands for what it stood for when stored, whatever the
// server would find for it now; what the names of a state stood for goes
// out and back as JSON, and only names with an answer go.
TEST(MemberNames, ShortHostNamesKeyedByWhatTheyStoodFor) {
  int lookups = 0;
  MemberKeys keys([&](const std::string& name) -> Result<std::string> {
    ++lookups;
    if (name == "web1") return Status::FromError({"The search criteria was not specific enough.", 4027, "SingleMatchExpected"});
    if (name == "db3") return std::string("db3.example.test");
    return Status::FromError({name + ": host not found", 4001, "NotFound"});
  });
  keys.RememberAll(R"({"web1": "web1.example.test", "app1": "app1", "bad": 3})");
  EXPECT_EQ(*keys.Key("host", "web1"), "web1.example.test");
  EXPECT_EQ(*keys.HostKey("web1"), "web1.example.test");
  EXPECT_EQ(*keys.Key("host", "app1"), "app1");
  EXPECT_EQ(lookups, 0);
  EXPECT_EQ(*keys.Key("host", "db3"), "db3.example.test");
  EXPECT_EQ(*keys.Key("host", "ghost"), "ghost");
  EXPECT_EQ(keys.StoredAs("ghost"), "ghost");
  EXPECT_EQ(keys.StoredAs("bad"), std::nullopt);
  EXPECT_EQ(keys.StoredJson({"web1", "db3", "ghost", "app1", "full.example.test", "never"}),
            R"({"app1":"app1","db3":"db3.example.test","ghost":"ghost","web1":"web1.example.test"})");
  EXPECT_EQ(keys.StoredJson({"full.example.test"}), "");
  keys.RememberAll("not json");
  EXPECT_EQ(*keys.Key("host", "web1"), "web1.example.test");
  EXPECT_EQ(lookups, 2);

  // What the server finds now is asked past what was remembered.
  keys.Remember("db3", "db3");
  EXPECT_EQ(*keys.Key("host", "db3"), "db3");
  EXPECT_EQ(*keys.FoundNow("db3"), "db3.example.test");
  EXPECT_TRUE(FoundSeveralHosts(keys.FoundNow("web1").status()));
  EXPECT_EQ(lookups, 3);
}

// A short name that finds several hosts, with nothing remembered for it,
// says so (a read must not take it for a member the parent lacks), and a
// removal settles it on the one host the parent holds under its label.
TEST(MemberNames, ShortHostNameOfSeveralHosts) {
  MemberKeys keys([&](const std::string& name) -> Result<std::string> {
    if (name == "web1") return std::string("web1.example.test");
    if (name == "down") return Status::FromText("connection refused");
    if (name.starts_with("db") || name == "app1") {
      return Status::FromError({"The search criteria was not specific enough.", 4027, "SingleMatchExpected"});
    }
    return Status::FromError({name + ": host not found", 4001, "NotFound"});
  });
  keys.Remember("app1", "app1.example.test");
  for (const char* settled : {"web1", "ghost", "down", "app1", "db1.example.test"}) {
    EXPECT_TRUE(keys.Ambiguity("host", settled).ok()) << settled;
  }
  EXPECT_TRUE(keys.Ambiguity("user", "db1").ok());
  EXPECT_TRUE(FoundSeveralHosts(keys.Ambiguity("host", "db1")));

  const std::vector<std::string> held{"DB1.Example.Test", "db10.example.test", "db1", "web1.example.test"};
  EXPECT_EQ(HostsUnderLabel("Db1", held), std::vector<std::string>{"DB1.Example.Test"});
  ASSERT_TRUE(keys.SettleForRemoval("host", "db1", held).ok());
  EXPECT_EQ(*keys.Key("host", "db1"), "db1.example.test");
  EXPECT_TRUE(keys.Ambiguity("host", "db1").ok());
  // Nothing held under the label: the name stays itself.
  ASSERT_TRUE(keys.SettleForRemoval("host", "db2", {"db1.example.test"}).ok());
  EXPECT_EQ(*keys.Key("host", "db2"), "db2");
  // Two held under it: which one is the member cannot be told.
  const Status two = keys.SettleForRemoval("host", "db3", {"db3.example.test", "db3.other.test"});
  EXPECT_TRUE(FoundSeveralHosts(two));
  EXPECT_EQ(two.ToString(),
            "host \"db3\" names several hosts, and the parent holds more than one of them, so which the state's short "
            "name stands for cannot be told: run terraform state rm, and an import by the full name of the member: "
            "SingleMatchExpected (4027): The search criteria was not specific enough.");
}

// A name held both as the member found for it and as an external value
// (FreeIPA lists both in what a show merges) is found in both forms; the
// external value as stored, compared as FreeIPA stores names.
TEST(HeldForms, MembersAndTheExternalValueOfThatName) {
  struct Case {
    const char* kind;
    const char* name;
    std::set<std::string> member_keys;
    std::vector<std::string> held, external;
    std::vector<std::string> members;
    std::optional<std::string> external_value;
  } cases[] = {
      {"host", "web1", {"web1.example.test"}, {"web1.example.test", "web1"}, {"web1"}, {"web1.example.test"}, "web1"},
      {"host", "web1", {}, {"web1.example.test", "web1"}, {"web1"}, {}, "web1"},
      {"host", "web1.example.test", {"web1.example.test"}, {"web1.example.test", "web1"}, {"web1"},
       {"web1.example.test"}, std::nullopt},
      // A user of the name is a member, its twin an external value.
      {"user", "ghost", {"ghost"}, {"ghost", "ghost"}, {"ghost"}, {"ghost"}, "ghost"},
      {"user", "ghost", {"ghost"}, {"Ghost"}, {"Ghost"}, {}, "Ghost"},
      {"group", "devs", {"devs"}, {"alice", "devs"}, {"devs"}, {}, "devs"},
  };
  for (const auto& c : cases) {
    const HeldForms forms = HeldFormsOf(c.kind, c.name, c.member_keys, c.held, c.external);
    EXPECT_EQ(forms.members, c.members) << c.kind << " " << c.name;
    EXPECT_EQ(forms.external, c.external_value) << c.kind << " " << c.name;
  }
  EXPECT_EQ(ExternalClaimKey("externaluser", "user", "Ghost"), ExternalClaimKey("externaluser", "group", "ghost"));
  EXPECT_NE(MemberClaimKey("user", "ghost"), MemberClaimKey("group", "ghost"));
}

// A claim waits for a removal from its parent under way; claims are per
// relation and parent, the parent without case.
TEST(MemberClaims, ClaimWaitsForARemovalUnderWay) {
  MemberClaims claims;
  auto held = claims.HoldParent("group", "Team");
  auto claimed = std::async(std::launch::async, [&] { claims.Claim("group", "team", {"user:alice"}); });
  EXPECT_FALSE(claims.Claimed("group", "team", "user:alice"));
  held.unlock();
  claimed.wait();
  EXPECT_TRUE(claims.Claimed("group", "TEAM", "user:alice"));
  EXPECT_FALSE(claims.Claimed("hbac", "team", "user:alice"));
  // A claimer takes back only its own claims.
  claims.Unclaim("group", "team", {"user:alice"});
  EXPECT_TRUE(claims.Claimed("group", "team", "user:alice"));
  claims.Claim("group", "team", {"user:bob"});
  claims.Unclaim("group", "team", {"user:bob"});
  EXPECT_FALSE(claims.Claimed("group", "team", "user:bob"));
}

// A removal holds only the members it takes off: a claim of another
// member, and a removal of another, go ahead meanwhile.
TEST(MemberClaims, RemovalsOfOtherMembersRunSideBySide) {
  MemberClaims claims;
  auto alice = claims.HoldMembers("group", "Team", {"user:alice"});
  auto bob = std::async(std::launch::async, [&] { return claims.HoldMembers("group", "team", {"user:bob"}); });
  ASSERT_EQ(bob.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  bob.get().clear();
  auto carol = std::async(std::launch::async, [&] { claims.Claim("group", "team", {"user:carol"}); });
  ASSERT_EQ(carol.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(claims.Claimed("group", "team", "user:carol"));

  auto claimed = std::async(std::launch::async, [&] { claims.Claim("group", "team", {"user:alice"}); });
  EXPECT_EQ(claimed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_FALSE(claims.Claimed("group", "team", "user:alice"));
  alice.clear();
  claimed.wait();
  EXPECT_TRUE(claims.Claimed("group", "team", "user:alice"));
}

// A giver relies only on a claim that stands: one settling (before its
// claimer's first show) is waited for until it is confirmed or withdrawn;
// its claimer's own thread never waits, and one claimer's withdrawal
// leaves another's claim of the member standing.
TEST(MemberClaims, AGiverWaitsForASettlingClaim) {
  for (bool confirmed : {true, false}) {
    MemberClaims claims;
    claims.ClaimPending("group", "team", {"user:alice"});
    EXPECT_TRUE(claims.Claimed("group", "team", "user:alice")) << "the claimer's own thread";
    auto giver = std::async(std::launch::async, [&] { return claims.Claimed("group", "team", "user:alice"); });
    EXPECT_EQ(giver.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    if (confirmed) {
      claims.Confirm("group", "team", {"user:alice"});
    } else {
      claims.Unclaim("group", "team", {"user:alice"});
    }
    ASSERT_EQ(giver.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(giver.get(), confirmed);
  }
  MemberClaims claims;
  claims.Claim("group", "team", {"user:bob"});
  claims.ClaimPending("group", "team", {"user:bob"});
  auto giver = std::async(std::launch::async, [&] { return claims.Claimed("group", "team", "user:bob"); });
  ASSERT_EQ(giver.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a standing claim answers";
  EXPECT_TRUE(giver.get());
  claims.Unclaim("group", "team", {"user:bob"});
  EXPECT_TRUE(claims.Claimed("group", "team", "user:bob")) << "the other claim stands";
  claims.Unclaim("group", "team", {"user:bob"});
  EXPECT_FALSE(claims.Claimed("group", "team", "user:bob"));
}

// A claim of several members marks none while a removal holds one of
// them: a giver holding that member and asking about another never waits
// for a claimer that waits for it.
TEST(MemberClaims, AClaimMarksNothingWhileARemovalHoldsOneOfItsMembers) {
  MemberClaims claims;
  auto held = claims.HoldMembers("group", "team", {"user:bob"});
  auto claimer = std::async(std::launch::async, [&] { claims.ClaimPending("group", "team", {"user:alice", "user:bob"}); });
  EXPECT_EQ(claimer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_FALSE(claims.Claimed("group", "team", "user:alice"));
  held.clear();
  ASSERT_EQ(claimer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// A claimer that fails keeps what a giver relied on; what no giver asked
// about is stranded: still claimed (a giver leaves it on the parent), but
// no longer standing (the giver keeps it as its own).
TEST(MemberClaims, AFailedClaimerKeepsOnlyWhatAGiverReliedOn) {
  MemberClaims claims;
  std::promise<void> claimed, asked;
  auto claimer = std::async(std::launch::async, [&] {
    claims.Claim("group", "team", {"user:v", "user:w"});
    claimed.set_value();
    asked.get_future().wait();
    const bool v = claims.WithdrawUnlessRelied("group", "team", {"user:v"});
    const bool w = claims.WithdrawUnlessRelied("group", "team", {"user:w"});
    return std::pair{v, w};
  });
  claimed.get_future().wait();
  EXPECT_TRUE(claims.Claimed("group", "team", "user:v"));  // a giver relies on it
  asked.set_value();
  const auto [v, w] = claimer.get();
  EXPECT_TRUE(v);
  EXPECT_FALSE(w);
  EXPECT_TRUE(claims.Claimed("group", "team", "user:w"));
  EXPECT_TRUE(claims.Stranded("group", "team", "user:w"));
  EXPECT_FALSE(claims.Stranded("group", "team", "user:v"));
}

}  // namespace
}  // namespace freeipa
