/*
 * Tests membership IDs in both directions against one sample form: texts that parse, including
 * ones with a bare "%" in the parent, texts that must be refused with a message showing the
 * expected shape, and composed IDs that must parse back to the same parent and member.
 */
#include "freeipa/membership_id.h"

#include <gtest/gtest.h>

#include <array>

namespace freeipa {
namespace {

// The first flag lets the member hold "/", the second lets it be empty. "u" and "g" set neither,
// so they refuse "admins/u/admin/extra" and "admins/u/", while "sc" takes a command path.
constexpr std::array<MemberCode, 4> kCodes{{{"u"}, {"g"}, {"sc", true}, {"m", true, true}}};
constexpr MembershipIdForm kForm{"unable to determine user membership ID ", "group name", kCodes};

TEST(MembershipID, ReadsParentCodeAndTheWholeRest) {
  struct Case {
    const char* id;
    MembershipIdParts want;
  } cases[] = {
      {"admins/u/jdoe", {"admins", "u", "jdoe"}},
      {"admins/m/", {"admins", "m", ""}},               // list form without identifier
      {"rules/sc//bin/cat", {"rules", "sc", "/bin/cat"}},  // a command path, whole
      {"admins/m/batch/1%", {"admins", "m", "batch/1%"}},
      {"web%2Fadmins/u/alice", {"web/admins", "u", "alice"}},
      {"100%25%2Fx/u/alice", {"100%/x", "u", "alice"}},
      {"50%off/u/alice", {"50%off", "u", "alice"}},  // written before "%" was escaped
  };
  for (const auto& c : cases) {
    auto got = ParseMembershipID(c.id, kForm);
    ASSERT_TRUE(got.ok()) << c.id << ": " << got.status().ToString();
    EXPECT_EQ(got->parent, c.want.parent) << c.id;
    EXPECT_EQ(got->kind, c.want.kind) << c.id;
    EXPECT_EQ(got->member, c.want.member) << c.id;
  }
}

TEST(MembershipID, MalformedIdentifiersNameTheExpectedForm) {
  // The inputs reach each refusal in turn: too few parts, an empty parent, an empty or unknown
  // code, a slash the code does not allow, and a missing member.
  for (const char* id : {"admins", "/u/admin", "admins//", "admins/x/admin", "admins/u/admin/extra", "admins/u/",
                         "admins/u", ""}) {
    auto got = ParseMembershipID(id, kForm);
    ASSERT_FALSE(got.ok()) << id;
    const std::string text = got.status().ToString();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the lead and the ID.
    EXPECT_EQ(text.rfind("unable to determine user membership ID " + std::string(id) + ": ", 0), 0u) << text;
    EXPECT_NE(text.find("expected <group name>/<code>/<member or identifier>, the code one of u, g, sc, m"),
              std::string::npos)
        << text;
  }
}

TEST(MembershipID, ComposedIdentifiersParseBack) {
  // "a%2Fb" and "%25" look like escapes already, and come back unchanged only if "%" itself is
  // escaped.
  for (const char* parent : {"admins", "web/admins", "100%", "a%2Fb", "%25"}) {
    for (const char* member : {"jdoe", "/usr/bin/less %s", ""}) {
      // "m" is the one sample code that accepts both the empty member and the one with slashes.
      const std::string id = ComposeMembershipID(parent, "m", member);
      auto got = ParseMembershipID(id, kForm);
      ASSERT_TRUE(got.ok()) << id << ": " << got.status().ToString();
      EXPECT_EQ(got->parent, parent) << id;
      EXPECT_EQ(got->member, member) << id;
    }
  }
  EXPECT_EQ(ComposeMembershipID("web/100%", "u", "alice"), "web%2F100%25/u/alice");
}

}  // namespace
}  // namespace freeipa
