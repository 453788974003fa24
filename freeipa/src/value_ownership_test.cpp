#include "freeipa/value_ownership.h"

#include <gtest/gtest.h>

#include <functional>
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
// add), how it ended, what one show after finds (held, gone; or none, as
// where it failed), and whether another membership claims the value then.
// The expected fate follows the rule said once here, from the facts alone.
TEST(ValueOwnership, FateOfEveryCombination) {
  enum class W { kNone, kRemove, kAdd };
  enum class Show { kNone, kHeld, kGone };
  const std::vector<NameList> lists{{"user", "externaluser"}};
  const ListedValue v{0, NameValue::Member("user", "ops1")};
  int checked = 0;
  for (bool owned : {false, true}) {
    for (W w : {W::kNone, W::kRemove, W::kAdd}) {
      for (WriteEnd end : {WriteEnd::kDone, WriteEnd::kRefused, WriteEnd::kNotSent, WriteEnd::kUnanswered}) {
        if (w == W::kNone && end != WriteEnd::kNotSent) continue;
        for (Show show : {Show::kNone, Show::kHeld, Show::kGone}) {
          for (bool claimed : {false, true}) {
            ValueOwnership o(lists);
            if (owned) o.Owned(v);
            if (w == W::kRemove) o.Removed(v, end);
            if (w == W::kAdd) o.Added(v, end);
            if (w == W::kNone && !owned) o.Owned({0, NameValue::Member("user", "other")});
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
              want = known_gone ? Fate::kNotOwned : (w == W::kNone && !owned ? Fate::kNotOwned : Fate::kOwned);
            } else if (w == W::kNone || end == WriteEnd::kRefused || end == WriteEnd::kNotSent) {
              want = owned ? Fate::kOwned : Fate::kNotOwned;  // as before the apply
            } else if (end == WriteEnd::kUnanswered) {
              want = Fate::kMaybeHeld;
            } else {
              want = w == W::kAdd ? Fate::kOwned : Fate::kNotOwned;  // as answered
            }
            const std::string name = std::string(owned ? "owned" : "not owned") + ", write " +
                                     std::to_string(static_cast<int>(w)) + ", end " +
                                     std::to_string(static_cast<int>(end)) + ", show " +
                                     std::to_string(static_cast<int>(show)) + (claimed ? ", claimed" : "");
            EXPECT_EQ(o.FateOf(v), want) << name;
            EXPECT_EQ(o.Keeps(v), want != Fate::kNotOwned) << name;
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_EQ(checked, 2 * (1 + 4 + 4) * 3 * 2);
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
  auto show = [](std::set<std::string> held) {
    return [held]() -> Result<std::set<std::string>> { return held; };
  };
  auto failed_show = []() -> Result<std::set<std::string>> { return Status::FromText("show lost"); };
  auto none = [](const std::string&) { return false; };
  auto second = [](const std::string& key) { return key == "A:10.0.0.2"; };
  const Status lost = Status::FromText("reset", K::kNoAnswer, D::kSent);
  const Status refused = Status::FromError(Error{.Code = kNotFoundCode, .Name = "NotFound"});
  struct Case {
    const char* name;
    Status removal;
    std::function<Result<std::set<std::string>>()> held_now;
    std::function<bool(const std::string&)> claimed;
    std::set<std::string> owned;
  } cases[] = {
      {"removed", Status(), show({}), none, {}},
      {"refused", refused, show({"A:10.0.0.1", "A:10.0.0.2"}), none, {"A:10.0.0.1", "A:10.0.0.2"}},
      {"lost, then gone", lost, show({}), none, {}},
      {"lost, one still held", lost, show({"A:10.0.0.1"}), none, {"A:10.0.0.1"}},
      {"lost, the other put back by its claimant", lost, show({"A:10.0.0.2"}), second, {}},
      {"lost, the show failed", lost, failed_show, none, {"A:10.0.0.1", "A:10.0.0.2"}},
      {"lost, the show failed, one claimed", lost, failed_show, second, {"A:10.0.0.1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(OwnedAfterRemoval(keys, c.removal, c.held_now, c.claimed), c.owned) << c.name;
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
