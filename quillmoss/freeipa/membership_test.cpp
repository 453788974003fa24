#include "quillmoss/freeipa/membership.h"

#include <gtest/gtest.h>

#include "freeipa/membership_id.h"

namespace quillmoss::legacyipa {
namespace {

TEST(MembershipId, ReadsParentCodeAndTheWholeMember) {
  const MembershipType group = UserGroupMembership();
  const MembershipType cmdgroup = SudocmdgroupMembership();
  struct Case {
    const MembershipType* type;
    const char* id;
    MembershipId want;
  } cases[] = {
      {&group, "admins/u/jdoe", {"admins", "u", "jdoe"}},
      {&cmdgroup, "admins/sc//usr/bin/less", {"admins", "sc", "/usr/bin/less"}},
      // A member that held "/" comes back whole, never as another member.
      {&group, "admins/u/jdoe/x", {"admins", "u", "jdoe/x"}},
      {&group, "web%2Fadmins/g/ops", {"web/admins", "g", "ops"}},
      {&group, "50%off/u/alice", {"50%off", "u", "alice"}},  // written before "%" was escaped
      {&group, "admins/xyz/", {"admins", "xyz", ""}},
  };
  for (const auto& c : cases) {
    auto got = ParseMembershipId(*c.type, c.id);
    ASSERT_TRUE(got.ok()) << c.id << ": " << got.status().ToString();
    EXPECT_EQ(got->parent, c.want.parent) << c.id;
    EXPECT_EQ(got->kind, c.want.kind) << c.id;
    EXPECT_EQ(got->member, c.want.member) << c.id;
  }
}

TEST(MembershipId, FewerThanThreePartsNameTheIdentifierInTheTypesWords) {
  struct Case {
    MembershipType type;
    const char* id;
    const char* want;
  } cases[] = {
      {HostHostgroupMembership(), "servers/h", "Unable to determine host membership ID servers/h"},
      {UserGroupMembership(), "admins/u", "Unable to determine user membership ID admins/u"},
      {SudoRuleUserMembership(), "ops/sru", "Unable to determine sudo rule user membership ID ops/sru"},
      {SudoRuleRunAsGroupMembership(), "ops", "Unable to determine sudo rule runasgroup membership ID ops"},
      {HBACPolicyServiceMembership(), "", "Unable to determine service membership ID "},
  };
  for (const auto& c : cases) {
    auto got = ParseMembershipId(c.type, c.id);
    ASSERT_FALSE(got.ok()) << c.id;
    EXPECT_EQ(got.status().ToString(), c.want);
  }
}

TEST(MembershipId, ComposedIdentifiersParseBackAndPlainNamesKeepTheirOldForm) {
  const MembershipType type = SudoRuleAllowCommandMembership();
  for (const char* parent : {"ops", "web/ops", "100%", "a%2Fb"}) {
    for (const char* member : {"/usr/bin/less", "less", ""}) {
      const std::string id = ::freeipa::ComposeMembershipID(parent, "srac", member);
      auto got = ParseMembershipId(type, id);
      ASSERT_TRUE(got.ok()) << id;
      EXPECT_EQ(got->parent, parent) << id;
      EXPECT_EQ(got->member, member) << id;
    }
  }
  EXPECT_EQ(::freeipa::ComposeMembershipID("ops", "srac", "/bin/cat"), "ops/srac//bin/cat");
  EXPECT_EQ(::freeipa::ComposeMembershipID("web/1%", "u", "alice"), "web%2F1%25/u/alice");
}

}  // namespace
}  // namespace quillmoss::legacyipa
