#include "freeipa/value_ownership.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "freeipa/error_codes.h"

namespace freeipa {
namespace {

using K = Status::Kind;
using D = Status::Delivery;
using Fate = ValueOwnership::Fate;

TEST(ValueOwnership, WriteEndsByStatus) {
  struct Case {
    const char* name;
    Status status;
    WriteEnd end;
  } cases[] = {
      {"success", Status(), WriteEnd::kDone},
      {"FreeIPA refused it", Status::FromError(Error{.Code = kNotFoundCode, .Name = "NotFound"}), WriteEnd::kRefused},
      {"reply lost after sending", Status::FromText("reset", K::kNoAnswer, D::kSent), WriteEnd::kUnanswered},
      {"unreadable reply", Status::FromText("garbled", K::kUnreadableReply), WriteEnd::kUnanswered},
      {"never sent", Status::FromText("refused connection", K::kNoAnswer, D::kNotSent), WriteEnd::kNotSent},
      {"Ctrl-C before sending", Status::FromText("request cancelled", K::kCancelled, D::kNotSent),
       WriteEnd::kNotSent},
      {"Ctrl-C in flight", Status::FromText("request cancelled", K::kCancelled, D::kSent), WriteEnd::kUnanswered},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteEndOf(c.status), c.end) << c.name;
}

// Every combination of: owned before or not, the write (none, removal,
// add), how it ended, whether the resource claimed the value and what its
// show found then, what one show after finds (held, gone; or none, as
// where it failed), and whether another membership claims the value then.
// The expected fate follows the rule said once here, from the facts alone.
TEST(ValueOwnership, FateOfEveryCombination) {
  enum class W { kNone, kRemove, kAdd };
  enum class Show { kNone, kHeld, kGone };
  enum class Claim { kNone, kFoundHeld, kFoundAbsent, kNotShown };
  const std::vector<NameList> lists{{"user", "externaluser"}};
  const ListedValue v{0, NameValue::Member("user", "ops1")};
  int checked = 0;
  for (bool owned : {false, true}) {
    for (W w : {W::kNone, W::kRemove, W::kAdd}) {
      for (WriteEnd end : {WriteEnd::kDone, WriteEnd::kRefused, WriteEnd::kNotSent, WriteEnd::kUnanswered}) {
        if (w == W::kNone && end != WriteEnd::kNotSent) continue;
        for (Claim claim : {Claim::kNone, Claim::kFoundHeld, Claim::kFoundAbsent, Claim::kNotShown}) {
          // A resource never claims what it takes off; it adds only what
          // its claim's show found absent.
          if (claim != Claim::kNone && w == W::kRemove) continue;
          if (claim == Claim::kFoundHeld && w == W::kAdd) continue;
          for (Show show : {Show::kNone, Show::kHeld, Show::kGone}) {
            for (bool claimed : {false, true}) {
              ValueOwnership o(lists);
              if (owned) o.Owned(v);
              if (claim == Claim::kFoundHeld) o.Claimed(v, true);
              if (claim == Claim::kFoundAbsent) o.Claimed(v, false);
              if (claim == Claim::kNotShown) o.Claimed(v, std::nullopt);
              if (w == W::kRemove) o.Removed(v, end);
              if (w == W::kAdd) o.Added(v, end);
              if (w == W::kNone && !owned && claim == Claim::kNone) o.Owned({0, NameValue::Member("user", "other")});
              auto claimed_by_others = [&](const ListedValue&) { return claimed; };
              if (show == Show::kHeld) o.Shown({{{"ops1"}, {}}});
              if (show == Show::kGone) o.Shown({{{}, {}}});
              o.GiveUpClaimed(claimed_by_others);

              // The rule.
              const bool known_held = show == Show::kHeld, known_gone = show == Show::kGone;
              const bool shown = known_held || known_gone;
              Fate want;
              if (w == W::kRemove && claimed && !known_gone) {
                want = Fate::kNotOwned;  // given up to the membership that claims it
              } else if (shown) {
                const bool nothing_of_it = w == W::kNone && !owned && claim == Claim::kNone;
                want = known_gone || nothing_of_it ? Fate::kNotOwned : Fate::kOwned;
              } else {
                if (w == W::kNone || end == WriteEnd::kRefused || end == WriteEnd::kNotSent) {
                  want = owned ? Fate::kOwned : Fate::kNotOwned;  // as before the apply
                } else if (end == WriteEnd::kUnanswered) {
                  want = Fate::kMaybeHeld;
                } else {
                  want = w == W::kAdd ? Fate::kOwned : Fate::kNotOwned;  // as answered
                }
                // A claim binds: found held, the value is the resource's;
                // never shown, it may be held.
                if (want != Fate::kOwned && claim == Claim::kFoundHeld) want = Fate::kOwned;
                if (want == Fate::kNotOwned && claim == Claim::kNotShown) want = Fate::kMaybeHeld;
              }
              const std::string name = std::string(owned ? "owned" : "not owned") + ", write " +
                                       std::to_string(static_cast<int>(w)) + ", end " +
                                       std::to_string(static_cast<int>(end)) + ", claim " +
                                       std::to_string(static_cast<int>(claim)) + ", show " +
                                       std::to_string(static_cast<int>(show)) + (claimed ? ", claimed" : "");
              EXPECT_EQ(o.FateOf(v), want) << name;
              EXPECT_EQ(o.Keeps(v), want != Fate::kNotOwned) << name;
              ++checked;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 2 * (1 + 4 + 4) * 3 * 2);
}

// A removal that got no answer and that the show finds still held, no
// other membership claiming the value, is sent once more; the show before
// it no longer decides the value.
TEST(ValueOwnership, ARemovalProvedNotRunIsSentAgain) {
  const std::vector<NameList> lists{{"user", ""}};
  const ListedValue a{0, NameValue::Member("user", "a")}, b{0, NameValue::Member("user", "b")},
      c{0, NameValue::Member("user", "c")};
  ValueOwnership o(lists);
  for (const auto& v : {a, b, c}) {
    o.Owned(v);
    o.Removed(v, WriteEnd::kUnanswered);
  }
  o.Shown({{{"a", "b"}, {}}});  // c went
  auto claimed = [&](const ListedValue& v) { return v.value.key == "b"; };
  const auto due = o.ResendDue(claimed);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due.front().value.key, "a");
  o.Resent(a, WriteEnd::kDone);
  o.GiveUpClaimed(claimed);
  EXPECT_EQ(o.FateOf(a), Fate::kNotOwned);
  EXPECT_EQ(o.FateOf(b), Fate::kNotOwned) << "given up to its claimant";
  EXPECT_EQ(o.FateOf(c), Fate::kNotOwned);
  ValueOwnership lost_again(lists);
  lost_again.Owned(a);
  lost_again.Removed(a, WriteEnd::kUnanswered);
  lost_again.Shown({{{"a"}, {}}});
  lost_again.Resent(a, WriteEnd::kUnanswered);
  EXPECT_EQ(lost_again.FateOf(a), Fate::kMaybeHeld);
  EXPECT_TRUE(lost_again.ShowDue());
}

// A claimer that failed keeps what it found held only where a giver relied
// on its claim; what it added, or owned before, it is never asked about.
TEST(ValueOwnership, AFailedClaimerKeepsWhatAGiverReliedOn) {
  const std::vector<NameList> lists{{"sudocmd", ""}};
  const ListedValue held{0, NameValue::Member("sudocmd", "/usr/bin/held")},
      relied{0, NameValue::Member("sudocmd", "/usr/bin/relied")},
      absent{0, NameValue::Member("sudocmd", "/usr/bin/absent")}, added{0, NameValue::Member("sudocmd", "/usr/bin/added")},
      kept{0, NameValue::Member("sudocmd", "/usr/bin/kept")};
  ValueOwnership o(lists);
  o.Claimed(held, true, {"spelling:held"});
  o.Claimed(relied, true);
  o.Claimed(absent, false);
  o.Claimed(added, false);
  o.Added(added, WriteEnd::kDone);
  o.Owned(kept);
  o.Claimed(kept, true);
  std::vector<std::pair<std::vector<std::string>, bool>> asked;
  o.KeepRelied([&](const std::vector<std::string>& keys, bool found_held) {
    asked.emplace_back(keys, found_held);
    return keys.front().find("relied") != std::string::npos;
  });
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(o.FateOf(held), Fate::kNotOwned);
  EXPECT_EQ(o.FateOf(relied), Fate::kOwned);
  EXPECT_EQ(o.FateOf(absent), Fate::kNotOwned);
  EXPECT_EQ(o.FateOf(added), Fate::kOwned);
  EXPECT_EQ(o.FateOf(kept), Fate::kOwned);
  for (const auto& [keys, found_held] : asked) {
    if (keys.front().find("/usr/bin/held") != std::string::npos) {
      EXPECT_EQ(keys.back(), "spelling:held") << "asked under its name's spelling too";
      EXPECT_TRUE(found_held);
    }
    if (keys.front().find("absent") != std::string::npos) {
      EXPECT_FALSE(found_held);
    }
  }
}

// A value the resource meant to take off and never sent is given up to a
// claim all the same: wherever the giver stopped.
TEST(ValueOwnership, AGiverThatStoppedBeforeItsRemovalGivesUpWhatIsClaimed) {
  const std::vector<NameList> lists{{"sudocmd", ""}};
  const ListedValue v{0, NameValue::Member("sudocmd", "/usr/bin/less")};
  ValueOwnership o(lists);
  o.Owned(v);
  o.Removed(v, WriteEnd::kNotSent);
  EXPECT_FALSE(o.ShowDue());
  EXPECT_EQ(o.FateOf(v), Fate::kOwned);
  o.GiveUpClaimed([](const ListedValue&) { return true; });
  EXPECT_EQ(o.FateOf(v), Fate::kNotOwned);
}

TEST(ValueOwnership, AShowIsDueOnlyAfterALostReply) {
  const std::vector<NameList> lists{{"user", ""}};
  ValueOwnership o(lists);
  o.Owned({0, NameValue::Member("user", "a")});
  o.Removed({0, NameValue::Member("user", "a")}, WriteEnd::kDone);
  o.Added({0, NameValue::Member("user", "b")}, WriteEnd::kRefused);
  EXPECT_FALSE(o.ShowDue());
  o.Removed({0, NameValue::Member("user", "c")}, WriteEnd::kUnanswered);
  EXPECT_TRUE(o.ShowDue());
}

TEST(ValueOwnership, ValuesAreToldApartAsFreeIPAComparesThem) {
  const std::vector<NameList> lists{{"user", "externaluser"}, {"group", "externaluser"}};
  ValueOwnership o(lists);
  o.Owned({0, NameValue::External("user", "Devs")});
  o.Removed({1, NameValue::External("group", "devs")}, WriteEnd::kDone);
  // One attribute keeps both kinds' unknown names, but each list is its own.
  EXPECT_EQ(o.FateOf({0, NameValue::External("user", "devs")}), Fate::kOwned);
  EXPECT_EQ(o.FateOf({1, NameValue::External("group", "DEVS")}), Fate::kNotOwned);
  EXPECT_EQ(o.FateOf({0, NameValue::Member("user", "devs")}), Fate::kNotOwned) << "never seen";
}

// A value resource's keys after one removal of all of them.
TEST(ValueOwnership, OwnedAfterRemoval) {
  const std::vector<std::string> keys{"A:10.0.0.1", "A:10.0.0.2"};
  using Held = std::set<std::string>;
  const Status lost = Status::FromText("reset", K::kNoAnswer, D::kSent);
  const Status refused = Status::FromError(Error{.Code = kNotFoundCode, .Name = "NotFound"});
  const Status cancelled = Status::FromText("request cancelled", K::kCancelled, D::kNotSent);
  struct Case {
    const char* name;
    Status removal;
    std::optional<Held> held;  // none: the show fails
    std::vector<std::string> claimed;
    Status resend;
    std::set<std::string> owned;
    std::vector<std::string> resent;
  } cases[] = {
      {"removed", Status(), Held{}, {}, Status(), {}, {}},
      {"refused", refused, Held{"A:10.0.0.1", "A:10.0.0.2"}, {}, Status(), {"A:10.0.0.1", "A:10.0.0.2"}, {}},
      {"never sent, one claimed", cancelled, std::nullopt, {"A:10.0.0.2"}, Status(), {"A:10.0.0.1"}, {}},
      {"lost, then gone", lost, Held{}, {}, Status(), {}, {}},
      {"lost, one still held: sent again", lost, Held{"A:10.0.0.1"}, {}, Status(), {}, {"A:10.0.0.1"}},
      {"lost, one still held, sent again and lost", lost, Held{"A:10.0.0.1"}, {}, lost, {"A:10.0.0.1"},
       {"A:10.0.0.1"}},
      {"lost, the other put back by its claimant", lost, Held{"A:10.0.0.2"}, {"A:10.0.0.2"}, Status(), {}, {}},
      {"lost, the show failed", lost, std::nullopt, {}, Status(), {"A:10.0.0.1", "A:10.0.0.2"}, {}},
      {"lost, the show failed, one claimed", lost, std::nullopt, {"A:10.0.0.2"}, Status(), {"A:10.0.0.1"}, {}},
  };
  for (const auto& c : cases) {
    auto claims = std::make_shared<MemberClaims>();
    claims->Claim("dns_record", "example.test/www", c.claimed);
    std::vector<std::string> resent;
    ValueObject object{claims, "dns_record", "example.test/www",
                       [&]() -> Result<Held> {
                         if (!c.held) return Status::FromText("show lost");
                         return *c.held;
                       },
                       [&](const std::vector<std::string>& again) {
                         resent.insert(resent.end(), again.begin(), again.end());
                         return c.resend;
                       }};
    EXPECT_EQ(OwnedAfterRemoval(object, keys, c.removal), c.owned) << c.name;
    EXPECT_EQ(resent, c.resent) << c.name;
  }
}

// A stale external value is out of reach while the member of its spelling
// stays and another value of its attribute stays too.
TEST(ValueOwnership, RemovalReachesAStaleValue) {
  const std::vector<NameList> lists{{"user", "ipasudorunasextuser"}};
  const ListedValue stale{0, NameValue::External("user", "svc")};
  struct Case {
    const char* name;
    HeldList held;
    bool reaches;
  } cases[] = {
      {"member of its name and another value stay", {{"svc"}, {"svc", "other9"}}, false},
      {"no member of its name", {{"alice"}, {"svc", "other9"}}, true},
      {"the last value of its attribute", {{"svc"}, {"svc"}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemovalReaches(lists, {c.held}, stale, false), c.reaches) << c.name;
  }
}

}  // namespace
}  // namespace freeipa
