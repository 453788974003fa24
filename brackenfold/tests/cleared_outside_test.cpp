// Values changed or cleared on the server outside Terraform: the next plan
// notices them and the apply restores them, for every type whose attributes
// the binding table reads.
#include <functional>
#include <string>

#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;

// Checks drift repair with one parameterised test fed by a table of resource types. Each case
// carries its configuration and the functions that seed, alter and inspect the simulated server
// directly, without Terraform. The test applies the configuration, clears the values by hand,
// expects a plan with one change, and applies again. The inspecting function runs three times and
// must answer true, false and true, so the clearing and inspecting functions of a case have to
// concern the same attributes. A further type needs only another table entry.
struct ClearedCase {
  std::string name;
  // May be null when the configuration needs nothing beforehand; the test checks for that before
  // calling it.
  std::function<void(const Sim&)> seed;  // what the configuration needs on the server
  // Holds exactly one resource, because the test expects a plan with one change. The final newline
  // is added when it is written.
  std::string config;
  // Clears the configured values by hand, as an operator would.
  std::function<freeipa::Status(const Sim&)> clear;
  // Whether the server holds the configured values.
  std::function<bool(const Sim&)> restored;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ClearedCase& c, std::ostream* os) { *os << c.name; }

const ClearedCase kCases[] = {
    {"User", nullptr,
     R"(resource "freeipa_user" "r" {
  first_name        = "Ann"
  last_name         = "Lee"
  name              = "alee"
  city              = "Oslo"
  telephone_numbers = ["+47 1"]
  car_license       = ["CAR-1"]
})",
     [](const Sim& sim) {
       // Another administrator renames her and clears the rest.
       freeipa::UserModArgs args;
       // The modify call takes the login among its optional arguments, so it has to be set here to
       // pick the user.
       freeipa::UserModOptionalArgs opt{.UID = "alee"};
       opt.Givenname = "Anna";
       opt.Sn = "Lie";
       // An empty string clears a single-valued attribute and an empty list a multi-valued one.
       // Options left unset are not part of the change.
       opt.L = "";
       opt.Telephonenumber = std::vector<std::string>{};
       opt.Carlicense = std::vector<std::string>{};
       return sim.Admin()->UserMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::UserShowArgs args;
       freeipa::UserShowOptionalArgs opt{.UID = "alee", .All = true};
       auto shown = sim.Admin()->UserShow(&args, &opt);
       // Testing ok() first guards the reads that follow it. A cleared attribute is an unset
       // optional, which compares unequal to any value, so one missing attribute is enough to make
       // the answer false.
       return shown.ok() && shown->Result.Givenname == "Ann" && shown->Result.Sn == "Lee" &&
              shown->Result.L == "Oslo" && shown->Result.Telephonenumber == std::vector<std::string>{"+47 1"} &&
              shown->Result.Carlicense == std::vector<std::string>{"CAR-1"};
     }},
    {"Group", nullptr,
     R"(resource "freeipa_group" "r" {
  name        = "devs"
  description = "developers"
})",
     [](const Sim& sim) {
       freeipa::GroupModArgs args{.Cn = "devs"};
       freeipa::GroupModOptionalArgs opt;
       // The option must be set, even though to nothing: left unset, it would not ask for a clear.
       opt.Description = "";
       return sim.Admin()->GroupMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::GroupShowArgs args{.Cn = "devs"};
       auto shown = sim.Admin()->GroupShow(&args);
       return shown.ok() && shown->Result.Description == "developers";
     }},
    {"HostGroup", nullptr,
     R"(resource "freeipa_hostgroup" "r" {
  name        = "web"
  description = "web hosts"
})",
     [](const Sim& sim) {
       freeipa::HostgroupModArgs args{.Cn = "web"};
       freeipa::HostgroupModOptionalArgs opt;
       opt.Description = "";
       return sim.Admin()->HostgroupMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::HostgroupShowArgs args{.Cn = "web"};
       auto shown = sim.Admin()->HostgroupShow(&args);
       return shown.ok() && shown->Result.Description == "web hosts";
     }},
    {"Host", nullptr,
     R"(resource "freeipa_host" "r" {
  name        = "web1.example.test"
  ip_address  = "192.0.2.10"
  description = "web"
  locality    = "Baltimore, MD"
})",
     [](const Sim& sim) {
       freeipa::HostModArgs args{.Fqdn = "web1.example.test"};
       freeipa::HostModOptionalArgs opt;
       opt.Description = "";
       opt.L = "";
       return sim.Admin()->HostMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::HostShowArgs args{.Fqdn = "web1.example.test"};
       auto shown = sim.Admin()->HostShow(&args);
       // The configured IP address is neither cleared nor checked; this case covers the
       // description and the locality.
       return shown.ok() && shown->Result.Description == "web" && shown->Result.L == "Baltimore, MD";
     }},
    {"HbacPolicy", nullptr,
     R"(resource "freeipa_hbac_policy" "r" {
  name         = "ops_all"
  description  = "everyone"
  usercategory = "all"
})",
     [](const Sim& sim) {
       freeipa::HbacruleModArgs args{.Cn = "ops_all"};
       freeipa::HbacruleModOptionalArgs opt;
       opt.Description = "";
       // Two attributes are cleared on one rule, yet the plan still counts one change, since it
       // counts resources and not attributes.
       opt.Usercategory = "";
       return sim.Admin()->HbacruleMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::HbacruleShowArgs args{.Cn = "ops_all"};
       auto shown = sim.Admin()->HbacruleShow(&args);
       return shown.ok() && shown->Result.Usercategory == "all" && shown->Result.Description == "everyone";
     }},
    {"SudoRule", nullptr,
     R"(resource "freeipa_sudo_rule" "r" {
  name            = "ops"
  description     = "operators"
  commandcategory = "all"
  order           = 0
})",
     [](const Sim& sim) {
       freeipa::SudoruleModArgs args{.Cn = "ops"};
       freeipa::SudoruleModOptionalArgs opt;
       opt.Description = "";
       opt.Cmdcategory = "";
       // An integer has no empty string to clear it with, so a special empty value stands for
       // "remove". Writing 0 would set the very order the configuration asks for.
       opt.Sudoorder = freeipa::ClearableInteger::Empty();
       return sim.Admin()->SudoruleMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::SudoruleShowArgs args{.Cn = "ops"};
       auto shown = sim.Admin()->SudoruleShow(&args);
       // Order 0 is a real value here: an unset optional does not equal 0, so a cleared order is
       // told apart from a restored one.
       return shown.ok() && shown->Result.Cmdcategory == "all" && shown->Result.Description == "operators" &&
              shown->Result.Sudoorder == 0;
     }},
    {"SudoCmd", nullptr,
     R"(resource "freeipa_sudo_cmd" "r" {
  name        = "/usr/bin/less"
  description = "pager"
})",
     [](const Sim& sim) {
       freeipa::SudocmdModArgs args{.Sudocmd = "/usr/bin/less"};
       freeipa::SudocmdModOptionalArgs opt;
       opt.Description = "";
       return sim.Admin()->SudocmdMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::SudocmdShowArgs args{.Sudocmd = "/usr/bin/less"};
       auto shown = sim.Admin()->SudocmdShow(&args);
       return shown.ok() && shown->Result.Description == "pager";
     }},
    {"SudoCmdGroup", nullptr,
     R"(resource "freeipa_sudo_cmdgroup" "r" {
  name        = "pagers"
  description = "pagers"
})",
     [](const Sim& sim) {
       freeipa::SudocmdgroupModArgs args{.Cn = "pagers"};
       freeipa::SudocmdgroupModOptionalArgs opt;
       opt.Description = "";
       return sim.Admin()->SudocmdgroupMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::SudocmdgroupShowArgs args{.Cn = "pagers"};
       auto shown = sim.Admin()->SudocmdgroupShow(&args);
       return shown.ok() && shown->Result.Description == "pagers";
     }},
    {"AutomemberRule",
     [](const Sim& sim) {
       freeipa::HostgroupAddArgs args{.Cn = "webservers"};
       // A failed assertion returns from this lambda only, which is why the test looks for a fatal
       // failure after seeding.
       ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args).ok());
     },
     R"(resource "freeipa_automemberadd" "r" {
  name        = "webservers"
  type        = "hostgroup"
  description = "web hosts"
})",
     [](const Sim& sim) {
       // Name and type together identify a rule, as a group rule may carry the same name.
       freeipa::AutomemberModArgs args{.Cn = "webservers", .Type = "hostgroup"};
       freeipa::AutomemberModOptionalArgs opt;
       opt.Description = "";
       return sim.Admin()->AutomemberMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::AutomemberShowArgs args{.Cn = "webservers", .Type = "hostgroup"};
       auto shown = sim.Admin()->AutomemberShow(&args);
       return shown.ok() && shown->Result.Description == "web hosts";
     }},
    {"DnsZone", nullptr,
     R"(resource "freeipa_dns_zone" "r" {
  zone_name = "example.test"
  ttl       = 300
})",
     [](const Sim& sim) {
       freeipa::DnszoneModArgs args;
       freeipa::DnszoneModOptionalArgs opt;
       opt.Idnsname = freeipa::Json("example.test.");
       // The TTL is cleared through the generic attribute setter: the attribute's name, an equals
       // sign and nothing after it.
       opt.Setattr = std::vector<std::string>{"dnsttl="};
       return sim.Admin()->DnszoneMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::DnszoneShowArgs args;
       freeipa::DnszoneShowOptionalArgs opt;
       opt.Idnsname = freeipa::Json("example.test.");
       auto shown = sim.Admin()->DnszoneShow(&args, &opt);
       return shown.ok() && shown->Result.Dnsttl == 300;
     }},
    {"DnsRecord",
     [](const Sim& sim) {
       freeipa::DnszoneAddArgs args;
       freeipa::DnszoneAddOptionalArgs opt;
       // The zone has to exist before a record can go into it. It is added without the final dot
       // and addressed with one later; both forms mean the same zone.
       opt.Idnsname = freeipa::Json("example.test");
       ASSERT_TRUE(sim.Admin()->DnszoneAdd(&args, &opt).ok());
     },
     R"(resource "freeipa_dns_record" "r" {
  zone_name = "example.test."
  name      = "www"
  type      = "A"
  records   = ["192.0.2.10"]
  ttl       = 300
})",
     [](const Sim& sim) {
       freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json("www")};
       freeipa::DnsrecordModOptionalArgs opt;
       opt.Dnszoneidnsname = freeipa::Json("example.test.");
       // Only the TTL goes. The address stays, so the record still exists and the plan shows a
       // change and not a create.
       opt.Setattr = std::vector<std::string>{"dnsttl="};
       return sim.Admin()->DnsrecordMod(&args, &opt).status();
     },
     [](const Sim& sim) {
       freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json("www")};
       freeipa::DnsrecordShowOptionalArgs opt;
       opt.Dnszoneidnsname = freeipa::Json("example.test.");
       opt.All = true;
       auto shown = sim.Admin()->DnsrecordShow(&args, &opt);
       return shown.ok() && shown->Result.Dnsttl == 300;
     }},
};

// Joins the simulator fixture with a table entry as parameter. GoogleTest builds a new fixture
// object for each case.
class ClearedOutsideTest : public SimTest, public ::testing::WithParamInterface<ClearedCase> {};

TEST_P(ClearedOutsideTest, NextPlanRestoresTheConfiguredValues) {
  const ClearedCase& c = GetParam();
  if (c.seed) {
    c.seed(*sim);
    // Goes on only if seeding worked; otherwise the apply would fail for a reason unrelated to the
    // test.
    if (HasFatalFailure()) return;
  }
  ws->WriteConfig(c.config + "\n");
  Must({"apply"});
  // Proves that the check recognises the configured values before its later answers are relied on.
  ASSERT_TRUE(c.restored(*sim));

  const freeipa::Status cleared = c.clear(*sim);
  ASSERT_TRUE(cleared.ok()) << cleared.ToString();
  // If the clearing left the checked values in place, the rest would pass without any repair, so
  // the test stops here.
  ASSERT_FALSE(c.restored(*sim));
  // Uses Run because a non-zero code is wanted: with -detailed-exitcode, 0 means no changes, 1 an
  // error and 2 pending changes.
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  // The repair has to be an update in place; a replacement would count one to add and one to
  // destroy.
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy"));

  Must({"apply"});
  EXPECT_TRUE(c.restored(*sim));
  // Once restored, the values must also settle: a further plan finds nothing left to do.
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

// The case name becomes the suffix of the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, ClearedOutsideTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brackenfold::e2e
