// Objects whose name FreeIPA stores lower-cased (automember rules, sudo
// command groups): a configured name that differs only in case, imported
// under the server's spelling or re-capitalised later, names the same
// object and is never replaced.
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct NameCase {
  std::string name;
  std::string address;
  // Makes the object on the server, under its lower-case name.
  std::function<void(const Sim&)> seed;
  // The configuration with the name put in for "NAME".
  std::string config;
  std::string server_name;
  std::string delete_command;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"AutomemberRule", "freeipa_automemberadd.r",
     [](const Sim& sim) {
       freeipa::HostgroupAddArgs group{.Cn = "webservers"};
       ASSERT_TRUE(sim.Admin()->HostgroupAdd(&group).ok());
       freeipa::AutomemberAddArgs args{.Cn = "webservers", .Type = "hostgroup"};
       freeipa::AutomemberAddOptionalArgs opt;
       opt.Description = "web";
       ASSERT_TRUE(sim.Admin()->AutomemberAdd(&args, &opt).ok());
     },
     R"(resource "freeipa_automemberadd" "r" {
  name        = "NAME"
  type        = "hostgroup"
  description = "web"
})",
     "webservers", "automember_del"},
    {"SudoCmdGroup", "freeipa_sudo_cmdgroup.r",
     [](const Sim& sim) {
       freeipa::SudocmdgroupAddArgs args{.Cn = "webservers"};
       freeipa::SudocmdgroupAddOptionalArgs opt;
       opt.Description = "web";
       ASSERT_TRUE(sim.Admin()->SudocmdgroupAdd(&args, &opt).ok());
     },
     R"(resource "freeipa_sudo_cmdgroup" "r" {
  name        = "NAME"
  description = "web"
})",
     "webservers", "sudocmdgroup_del"},
};

std::string Named(std::string config, const std::string& name) {
  config.replace(config.find("NAME"), 4, name);
  return config + "\n";
}

class LowerCasedNameTest : public SimTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LowerCasedNameTest, ImportedOrRecapitalisedIsNeverReplaced) {
  const NameCase& c = GetParam();
  c.seed(*sim);
  if (HasFatalFailure()) return;

  ws->WriteConfig(Named(c.config, "WebServers"));
  Must({"import", c.address, c.server_name});
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  Must({"apply"});
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  ws->WriteConfig(Named(c.config, "WEBSERVERS"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  // Nothing for FreeIPA to modify, so no request that it refuses as empty.
  EXPECT_THAT(r.err, Not(HasSubstr("EmptyModlist")));
  EXPECT_TRUE(sim->Requests(c.delete_command).empty());
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // Another name is another object.
  ws->WriteConfig(Named(c.config, "dbservers"));
  r = ws->Run({"plan"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
}

INSTANTIATE_TEST_SUITE_P(Types, LowerCasedNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brackenfold::e2e
