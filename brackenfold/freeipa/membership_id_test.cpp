/*
 * Checks identifiers from both ends: good ones split into parent, kind and member, short ones fail
 * with the exact error text, and a composed one parses back to the same member. The user and host
 * group parsers run on the same inputs, so they must accept and refuse alike.
 */
#include "brackenfold/freeipa/membership_id.h"

#include <gtest/gtest.h>

namespace brackenfold {
namespace {

TEST(MembershipID, SplitsIntoThreeParts) {
  struct Case {
    const char* id;
    MembershipID want;
  } cases[] = {
      {"admins/u/jdoe", {"admins", "u", "jdoe"}},
      {"web/hg/db", {"web", "hg", "db"}},
      {"admins/m/", {"admins", "m", ""}},  // list form without identifier
      {"a/b/c/d", {"a", "b", "c"}},        // the rest is dropped
      {"x/y/u/jdoe", {"x", "y", "u"}},     // a "/" in the parent is not escaped
      {"/u/jdoe", {"", "u", "jdoe"}},
  };
  for (const auto& c : cases) {
    auto got = parseUserMembershipID(c.id);
    ASSERT_TRUE(got.ok()) << c.id << ": " << got.status().ToString();
    EXPECT_EQ(got->parent, c.want.parent) << c.id;
    EXPECT_EQ(got->kind, c.want.kind) << c.id;
    EXPECT_EQ(got->member, c.want.member) << c.id;
    EXPECT_TRUE(parseHostgroupMembershipID(c.id).ok()) << c.id;
  }
}

TEST(MembershipID, FewerThanThreePartsFail) {
  for (const char* id : {"admins/u", "", "admins"}) {
    auto user = parseUserMembershipID(id);
    ASSERT_FALSE(user.ok()) << id;
    // The refused identifier is appended to the lead unchanged, so for an empty one the expected
    // text ends in the space after "ID".
    EXPECT_EQ(user.status().ToString(), std::string("unable to determine user membership ID ") + id);
    auto host = parseHostgroupMembershipID(id);
    ASSERT_FALSE(host.ok()) << id;
    EXPECT_EQ(host.status().ToString(), std::string("unable to determine host group membership ID ") + id);
  }
}

TEST(MembershipID, ComposedIdentifiersParseBack) {
  // An empty member still gets its second "/", without which the identifier would have two parts
  // and fail to parse.
  EXPECT_EQ(ComposeMembershipID("admins", "m", ""), "admins/m/");
  auto back = parseUserMembershipID(ComposeMembershipID("team", "e", "alice@ad.test"));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->member, "alice@ad.test");
}

}  // namespace
}  // namespace brackenfold
