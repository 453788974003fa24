// An update sends a modify only with something in it for FreeIPA to
// change: one whose changes go to other commands (managers) or nowhere (an
// add-only flag, a removed password, a name respelled in case) sends none,
// and one that changes the entry still does.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

struct ModifyCase {
  std::string name;
  std::string config;   // the create
  std::string changed;  // the same resource after one change
  std::string method;   // the type's modify command
  size_t modifies;      // how many the apply of the change sends
};

void PrintTo(const ModifyCase& c, std::ostream* os) { *os << c.name; }

std::string User(const std::string& extra) {
  return "resource \"freeipa_user\" \"r\" {\n  name = \"jdoe\"\n  first_name = \"John\"\n  last_name = \"Doe\"\n" +
         extra + "}\n";
}
std::string Host(const std::string& extra) {
  return "resource \"freeipa_host\" \"r\" {\n  name = \"web1.example.test\"\n  ip_address = \"192.0.2.10\"\n" +
         extra + "}\n";
}
std::string Group(const std::string& name) { return "resource \"freeipa_group\" \"r\" {\n  name = \"" + name + "\"\n}\n"; }
std::string Hostgroup(const std::string& name) {
  return "resource \"freeipa_hostgroup\" \"r\" {\n  name = \"" + name + "\"\n}\n";
}

const ModifyCase kCases[] = {
    {"user_password_removed", User("  userpassword = \"First-Pass-1\"\n"), User(""), "user_mod", 0},
    {"user_manager_only", User("  manager = \"boss\"\n"), User("  manager = \"chief\"\n"), "user_mod", 0},
    {"user_city", User("  city = \"Oslo\"\n"), User("  city = \"Bergen\"\n"), "user_mod", 1},
    {"host_force_only", Host(""), Host("  force = true\n"), "host_mod", 0},
    {"host_description", Host("  description = \"web\"\n"), Host("  description = \"web server\"\n"), "host_mod", 1},
    {"group_respelled", Group("devs"), Group("Devs"), "group_mod", 0},
    {"hostgroup_respelled", Hostgroup("web"), Hostgroup("Web"), "hostgroup_mod", 0},
};

class NothingToModifyTest : public SimTest, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(NothingToModifyTest, SendsAModifyOnlyWithSomethingInIt) {
  const ModifyCase& c = GetParam();
  for (const char* manager : {"boss", "chief"}) {
    freeipa::UserAddArgs args{.Givenname = "Big", .Sn = manager};
    freeipa::UserAddOptionalArgs opt{.UID = manager};
    ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok()) << manager;
  }
  ws->WriteConfig(c.config);
  Must({"apply"});
  ws->WriteConfig(c.changed);
  sim->ClearLog();
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, ::testing::HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(sim->Requests(c.method).size(), c.modifies);
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("EmptyModlist")));
}

INSTANTIATE_TEST_SUITE_P(Brackenfold, NothingToModifyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModifyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brackenfold::e2e
