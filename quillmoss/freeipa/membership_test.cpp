/*
 * Pins down how membership identifiers of the form parent/code/member are split, refused and
 * composed, and how the membership types word their messages. The parsing tests run
 * ParseMembershipId against a type, since the type decides which codes are known and whether a
 * member may hold "/". The composing test feeds what ComposeMembershipID builds back into that
 * parser, so the two must change together. The last test goes through the legacy driver instead,
 * to see the parse error as a destroy reports it.
 */
#include "quillmoss/freeipa/membership.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "freeipa/membership_id.h"
#include "quillmoss/tests/legacy_driver.h"

namespace quillmoss::legacyipa {
namespace {

// The first "/" ends the parent and the second ends the code; what follows is the member, uncut.
// So "admins/sc//usr/bin/less" gives "admins", "sc" and "/usr/bin/less", its leading slash kept.
// Unescaping touches "%2F" in the parent, while a "%" that starts no escape, as in "50%off", stays
// as it is.
TEST(MembershipId, ReadsParentCodeAndTheWholeMember) {
  const MembershipType group = UserGroupMembership();
  const MembershipType cmdgroup = SudocmdgroupMembership();
  const MembershipType service = HBACPolicyServiceMembership();
  struct Case {
    // Points at the locals above, which therefore have to outlive the table.
    const MembershipType* type;
    const char* id;
    ::freeipa::MembershipIdParts want;
  } cases[] = {
      {&group, "admins/u/jdoe", {"admins", "u", "jdoe"}},
      {&cmdgroup, "admins/sc//usr/bin/less", {"admins", "sc", "/usr/bin/less"}},
      {&group, "web%2Fadmins/g/ops", {"web/admins", "g", "ops"}},
      {&group, "50%off/u/alice", {"50%off", "u", "alice"}},  // written before "%" was escaped
      // HBAC services have no name pattern: "/" is theirs.
      {&service, "web/s/web/admin", {"web", "s", "web/admin"}},
  };
  for (const auto& c : cases) {
    auto got = ParseMembershipId(*c.type, c.id);
    // Stops the test here on a failed parse, because the lines below dereference the result.
    ASSERT_TRUE(got.ok()) << c.id << ": " << got.status().ToString();
    EXPECT_EQ(got->parent, c.want.parent) << c.id;
    EXPECT_EQ(got->kind, c.want.kind) << c.id;
    EXPECT_EQ(got->member, c.want.member) << c.id;
  }
}

// A malformed identifier names it in the type's words and the expected
// form: too few parts, an empty part, an unknown code, or "/" in a member
// whose names cannot hold one.
TEST(MembershipId, MalformedIdentifiersNameTheExpectedForm) {
  struct Case {
    MembershipType type;
    const char* id;
    const char* lead;
    // Compared as text, so the order of the codes and the ", " between them matter.
    const char* codes;
  } cases[] = {
      {HostHostgroupMembership(), "servers/h", "Unable to determine host membership ID servers/h: ", "h, hg"},
      {UserGroupMembership(), "admins/u", "Unable to determine user membership ID admins/u: ", "u, g"},
      {UserGroupMembership(), "admins/x/admin", "Unable to determine user membership ID admins/x/admin: ", "u, g"},
      {UserGroupMembership(), "admins//", "Unable to determine user membership ID admins//: ", "u, g"},
      {UserGroupMembership(), "/u/admin", "Unable to determine user membership ID /u/admin: ", "u, g"},
      {UserGroupMembership(), "admins/u/", "Unable to determine user membership ID admins/u/: ", "u, g"},
      {UserGroupMembership(), "admins/u/admin/extra", "Unable to determine user membership ID admins/u/admin/extra: ",
       "u, g"},
      {SudoRuleUserMembership(), "ops/sru", "Unable to determine sudo rule user membership ID ops/sru: ", "sru, srug"},
      {SudoRuleRunAsGroupMembership(), "ops", "Unable to determine sudo rule runasgroup membership ID ops: ",
       "srraug"},
      {HBACPolicyServiceMembership(), "", "Unable to determine service membership ID : ", "s, sg"},
  };
  for (const auto& c : cases) {
    auto got = ParseMembershipId(c.type, c.id);
    ASSERT_FALSE(got.ok()) << c.id;
    const std::string text = got.status().ToString();
    // Searching backwards from position 0 can match only at the start, so this demands that the
    // status text begins with the lead, with nothing put before it.
    EXPECT_EQ(text.rfind(c.lead, 0), 0u) << text;
    EXPECT_NE(text.find(std::string("expected <name>/<code>/<member>, the code one of ") + c.codes),
              std::string::npos)
        << text;
  }
}

// The parent "a%2Fb" is the telling case: it has to be written as "a%252Fb", or it would parse
// back as "a/b".
TEST(MembershipId, ComposedIdentifiersParseBackAndPlainNamesKeepTheirOldForm) {
  const MembershipType type = SudoRuleAllowCommandMembership();
  for (const char* parent : {"ops", "web/ops", "100%", "a%2Fb"}) {
    for (const char* member : {"/usr/bin/less", "less"}) {
      const std::string id = ::freeipa::ComposeMembershipID(parent, "srac", member);
      auto got = ParseMembershipId(type, id);
      ASSERT_TRUE(got.ok()) << id;
      EXPECT_EQ(got->parent, parent) << id;
      EXPECT_EQ(got->member, member) << id;
    }
  }
  // Escaping is for the parent alone. A slash in the member needs none, as the parser takes
  // everything after the code.
  EXPECT_EQ(::freeipa::ComposeMembershipID("ops", "srac", "/bin/cat"), "ops/srac//bin/cat");
  EXPECT_EQ(::freeipa::ComposeMembershipID("web/1%", "u", "alice"), "web%2F1%25/u/alice");
}

// Every type's messages name it as the others do ("Error creating freeipa
// sudo rule host membership"), with no article after "freeipa".
TEST(MembershipTexts, NameTheTypeWithoutAnArticle) {
  // The list is kept by hand: a new membership type is checked only once it is added here.
  for (const MembershipType& type :
       {HostHostgroupMembership(), SudocmdgroupMembership(), HBACPolicyHostMembership(),
        HBACPolicyServiceMembership(), HBACPolicyUserMembership(), SudoRuleAllowCommandMembership(),
        SudoRuleDenyCommandMembership(), SudoRuleHostMembership(), SudoRuleRunAsGroupMembership(),
        SudoRuleRunAsUserMembership(), SudoRuleUserMembership(), UserGroupMembership()}) {
    const MembershipTexts& t = type.texts;
    for (std::string_view text : {t.create_log, t.create_error, t.read_log, t.read_error, t.delete_log,
                                  t.delete_error}) {
      EXPECT_EQ(text.find("freeipa the "), std::string_view::npos) << type.type << ": " << text;
    }
  }
}

using MembershipDeleteTest = testing::SimTest;

// A delete whose identifier does not parse names the type it belongs to.
TEST_F(MembershipDeleteTest, ParseErrorNamesTheType) {
  testing::LegacyDriver driver;
  ASSERT_FALSE(driver.Configure(Block()).has_error());
  const std::string type = "freeipa_sudo_rule_runasgroup_membership";
  // The identifier "ops" has neither code nor member, so the destroy fails while parsing it.
  const tf::Value broken = testing::Object(driver.TypeOf(type), {{"id", testing::S("ops")}, {"name", testing::S("ops")}});
  testing::Step destroyed = driver.Destroy(type, broken);
  ASSERT_TRUE(destroyed.diags.has_error());
  // The two texts are joined so that the check holds whichever of them carries the message.
  EXPECT_THAT(destroyed.diags[0].detail + destroyed.diags[0].summary,
              ::testing::HasSubstr("Error parsing ID of freeipa_sudo_rule_runasgroup_membership: Unable to determine"));
}

}  // namespace
}  // namespace quillmoss::legacyipa
