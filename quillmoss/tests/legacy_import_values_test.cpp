// The legacy rules right after an import: the read takes the server's
// values, so the plan shows every one the apply would overwrite, and a
// configuration that matches the server plans nothing.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One resource type's round through the test below: `make` creates the object, `id` imports it,
// and the two bodies are planned against it in turn. Both bodies keep the object's name, so a
// difference calls for an update in place.
struct ImportCase {
  const char* type;
  const char* id;
  // Makes the object on the server, holding values the configuration below
  // does not.
  std::function<void(const Sim&)> make;
  // Attribute lines only; Config puts the block around them.
  const char* matching;  // the server's values, as configuration
  const char* differing;
  // Each entry is searched for on its own, so order is not checked. An attribute's name and its
  // change can be separate entries, which leaves the padding between them out of the match.
  std::vector<const char*> planned;  // what the plan of `differing` shows
};

std::vector<ImportCase> Cases() {
  return {
      {"freeipa_hbac_policy", "ssh-admins",
       [](const Sim& sim) {
         // `differing` drops usercategory and adds hostcategory, so one plan has to show a changed
         // value, a removed one and an added one.
         freeipa::HbacruleAddArgs args{.Cn = "ssh-admins"};
         freeipa::HbacruleAddOptionalArgs opt{.Usercategory = "all", .Description = "from the server"};
         auto added = sim.Admin()->HbacruleAdd(&args, &opt);
         // ASSERT_TRUE returns from this lambda alone; the test's loop has to check for the
         // failure itself.
         ASSERT_TRUE(added.ok()) << added.status().ToString();
       },
       "  name = \"ssh-admins\"\n  description = \"from the server\"\n  usercategory = \"all\"\n",
       "  name = \"ssh-admins\"\n  description = \"mine\"\n  hostcategory = \"all\"\n",
       {R"("from the server" -> "mine")", R"(usercategory)", R"("all" -> null)", R"(+ hostcategory    = "all")"}},
      {"freeipa_sudo_rule", "operators",
       [](const Sim& sim) {
         freeipa::SudoruleAddArgs args{.Cn = "operators"};
         freeipa::SudoruleAddOptionalArgs opt{
             .Description = "from the server", .Cmdcategory = "all", .Sudoorder = 7};
         auto added = sim.Admin()->SudoruleAdd(&args, &opt);
         ASSERT_TRUE(added.ok()) << added.status().ToString();
       },
       "  name = \"operators\"\n  description = \"from the server\"\n  commandcategory = \"all\"\n  order = 7\n",
       "  name = \"operators\"\n  description = \"mine\"\n  order = 8\n",
       {R"("from the server" -> "mine")", "7 -> 8", R"(commandcategory)", R"("all" -> null)"}},
      {"freeipa_automemberadd", "editors",
       [](const Sim& sim) {
         freeipa::HostgroupAddArgs group{.Cn = "editors"};
         // An automember rule applies to a group of the same name, so the host group has to exist
         // before the rule is added.
         ASSERT_TRUE(sim.Admin()->HostgroupAdd(&group, nullptr).ok());
         freeipa::AutomemberAddArgs args{.Cn = "editors", .Type = "hostgroup"};
         freeipa::AutomemberAddOptionalArgs opt;
         opt.Description = "from the server";
         auto added = sim.Admin()->AutomemberAdd(&args, &opt);
         ASSERT_TRUE(added.ok()) << added.status().ToString();
       },
       "  name = \"editors\"\n  type = \"hostgroup\"\n  description = \"from the server\"\n",
       "  name = \"editors\"\n  type = \"hostgroup\"\n  description = \"mine\"\n",
       {R"("from the server" -> "mine")"}},
      // FreeIPA stores several zone values in its own form: the matching
      // configuration spells them as an operator would.
      {"freeipa_dns_zone", "example.org.",
       [](const Sim& sim) {
         // `args` stays empty, as the zone's name travels in the options. It is given without the
         // final dot that the import identifier and both configurations carry.
         freeipa::DnszoneAddArgs args;
         freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json("example.org"),
                                             .Idnssoarname = freeipa::Json("dns@example.org"),
                                             .Idnssoarefresh = 7200,
                                             .Dnsttl = 300,
                                             .Idnsupdatepolicy = "grant EXAMPLE.TEST krb5-self * A;",
                                             .Idnsallowdynupdate = true,
                                             .Idnsallowquery = "192.0.2.0/24; 2001:DB8::/32"};
         auto added = sim.Admin()->DnszoneAdd(&args, &opt);
         ASSERT_TRUE(added.ok()) << added.status().ToString();
       },
       "  zone_name = \"example.org.\"\n  admin_email_address = \"dns@example.org\"\n  soa_refresh = 7200\n"
       "  ttl = 300\n  bind_update_policy = \"grant EXAMPLE.TEST krb5-self * A;\"\n  dynamic_updates = true\n"
       "  allow_query = \"192.0.2.0/24;2001:db8::/32\"\n",
       "  zone_name = \"example.org.\"\n",
       {R"("dns.example.org" -> null)", "7200 -> 3600", "300 -> null", R"("grant EXAMPLE.TEST krb5-self * A;" -> null)",
        "true -> false", R"("192.0.2.0/24;2001:db8::/32;" -> "any")"}},
  };
}

// `body` is pasted in as it stands, so its last line must end in a newline to keep the closing
// brace on its own line. The label "o" is the one the test's address uses.
std::string Config(const ImportCase& c, const std::string& body) {
  return "resource \"" + std::string(c.type) + "\" \"o\" {\n" + body + "}\n";
}

using LegacyImportValuesTest = SimTest;

TEST_F(LegacyImportValuesTest, PlanAfterImportShowsTheServersValues) {
  for (const ImportCase& c : Cases()) {
    SCOPED_TRACE(c.type);
    const std::string addr = std::string(c.type) + ".o";
    c.make(*sim);
    // Without this, a failed `make` would go on to import an object that is not there.
    if (HasFatalFailure()) return;

    ws->WriteConfig(Config(c, c.differing));
    Must({"import", addr, c.id});
    // With -detailed-exitcode, 0 means no changes, 1 an error and 2 pending changes. A replacement
    // would also give 2, hence the separate check on the output.
    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 2) << plan.Text();
    EXPECT_THAT(plan.out, Not(HasSubstr("must be replaced"))) << plan.Text();
    for (const char* shown : c.planned) EXPECT_THAT(plan.out, HasSubstr(shown)) << plan.Text();

    // Imported again under a configuration that says what the server holds.
    std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
    // The plan above applied nothing, so the server still holds what `make` stored.
    ws->WriteConfig(Config(c, c.matching));
    Must({"import", addr, c.id});
    HostRun settled = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(settled.code, 0) << settled.Text();
    // The cases share one workspace and simulator. A resource left in the state would be missing
    // from the next case's configuration, and its deletion alone would make that plan exit with 2.
    Must({"destroy"});
  }
}

}  // namespace
}  // namespace quillmoss::e2e
