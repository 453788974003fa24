#include "freeipa/member_names.h"

#include <gtest/gtest.h>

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
      {"host", "web1", "web1.example.test", true},  // a short name
      {"host", "web1.example.test", "web1", true},
      {"host", "web", "web1.example.test", false},
      {"host", "web1.other.test", "web1.example.test", false},
      {"user", "alice", "alice2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameMemberName(c.kind, c.given, c.held), c.same) << c.kind << " " << c.given << " " << c.held;
  }
}

TEST(MemberNames, SlashOnlyWhereNamesMayHoldIt) {
  for (const char* kind : {"user", "group", "host", "hostgroup"}) EXPECT_FALSE(MemberNameMayHoldSlash(kind)) << kind;
  for (const char* kind : {"hbacsvc", "hbacsvcgroup", "sudocmd", "sudocmdgroup"}) {
    EXPECT_TRUE(MemberNameMayHoldSlash(kind)) << kind;
  }
  EXPECT_EQ(ExternalMemberAttribute("ipasudorunas", "user"), "ipasudorunasextuser");
  EXPECT_EQ(ExternalMemberAttribute("memberservice", "hbacsvc"), "");
}

}  // namespace
}  // namespace freeipa
