// freeipa_hostgroup and data.freeipa_hostgroup end to end: the real binary
// under the host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Asks the server itself. Some callers read through the result without testing ok(), which works
// only while the group is known to exist; a missing one gives an error status.
freeipa::Result<freeipa::HostgroupShowResult> ShowGroup(const Sim& sim, const std::string& name) {
  freeipa::HostgroupShowArgs args{.Cn = name};
  return sim.Admin()->HostgroupShow(&args);
}

// As extra lands right before the closing brace, it must be empty or whole lines ended by a
// newline.
std::string GroupConfig(const std::string& name, const std::string& extra) {
  return R"(
resource "freeipa_hostgroup" "g" {
  name = ")" + name + R"("
)" + extra + "}\n";
}

using HostGroupTest = SimTest;

TEST_F(HostGroupTest, LifecycleUpdateClearReplaceDestroy) {
  // FreeIPA keeps the name in lower case; the plan after the apply must
  // still be empty.
  ws->WriteConfig(GroupConfig("WebServers", "  description = \"web\"\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 1 added, 0 changed, 0 destroyed."));
  // The id keeps the configured spelling although the server is asked for the group in lower case.
  EXPECT_EQ(ws->Attr("freeipa_hostgroup.g", "id"), freeipa::Json("WebServers"));
  auto group = ShowGroup(*sim, "webservers");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  EXPECT_EQ(group->Result.Description, "web");

  ws->WriteConfig(GroupConfig("WebServers", "  description = \"web servers\"\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(ShowGroup(*sim, "webservers")->Result.Description, "web servers");

  // Removing the description clears it on the server.
  ws->WriteConfig(GroupConfig("WebServers", ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_FALSE(ShowGroup(*sim, "webservers")->Result.Description);

  // The step before had no description either, so the name is the only difference: a new name
  // means another group, not a rename. Both halves are checked below, the old group gone and the
  // new one there.
  ws->WriteConfig(GroupConfig("db", ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(ShowGroup(*sim, "webservers").status().ToString(), HasSubstr("NotFound (4001)"));
  EXPECT_TRUE(ShowGroup(*sim, "db").ok());

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(ShowGroup(*sim, "db").status().ToString(), HasSubstr("NotFound (4001)"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("created a host group resource"));
  ws->ExpectLogFree({kAdminPassword});
}

// The group is made with just the values the configuration will give, so after the import the plan
// has to be empty.
TEST_F(HostGroupTest, ImportThenSamePlanReplacesNothing) {
  freeipa::HostgroupAddArgs args{.Cn = "db"};
  freeipa::HostgroupAddOptionalArgs opt;
  opt.Description = "databases";
  ASSERT_TRUE(sim->Admin()->HostgroupAdd(&args, &opt).ok());

  ws->WriteConfig(GroupConfig("db", "  description = \"databases\"\n"));
  HostRun r = Must({"import", "freeipa_hostgroup.g", "db"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_hostgroup.g", "name"), freeipa::Json("db"));
  EXPECT_EQ(ws->Attr("freeipa_hostgroup.g", "description"), freeipa::Json("databases"));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Another description on the server shows in the plan as what it is.
  ws->WriteConfig(GroupConfig("db", "  description = \"db hosts\"\n"));
  // A plain plan this time: with -detailed-exitcode the pending change would exit with 2 instead
  // of 0.
  r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  // The left side is what the server holds and the right side what is configured, so the import
  // must have brought the real description into the state.
  EXPECT_THAT(r.out, HasSubstr("\"databases\" -> \"db hosts\""));
}

TEST_F(HostGroupTest, GoneOnTheServer) {
  ws->WriteConfig(GroupConfig("db", ""));
  Must({"apply"});
  freeipa::HostgroupDelArgs del{.Cn = {"db"}};
  ASSERT_TRUE(sim->Admin()->HostgroupDel(&del).ok());

  // A group deleted on the server is dropped from the state without an error, which lets the apply
  // below create it again for the second case.
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_hostgroup.g"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] Hostgroup db not found"));

  Must({"apply"});
  ASSERT_TRUE(sim->Admin()->HostgroupDel(&del).ok());
  // With the refresh off the state still lists the group, so the provider's delete runs into the
  // missing entry and must treat it as done.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

// db is there beforehand under a fixed name and can be read while planning; web refers to the
// group this apply creates and is read after it.
TEST_F(HostGroupTest, DataSourceAtPlanAndAtApply) {
  freeipa::HostgroupAddArgs args{.Cn = "db"};
  freeipa::HostgroupAddOptionalArgs opt;
  opt.Description = "databases";
  ASSERT_TRUE(sim->Admin()->HostgroupAdd(&args, &opt).ok());

  ws->WriteConfig(GroupConfig("web", "  description = \"web\"\n") + R"(
data "freeipa_hostgroup" "db" {
  name = "DB"
}

data "freeipa_hostgroup" "web" {
  name = freeipa_hostgroup.g.name
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_hostgroup.db: Read complete [id=db]"));
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_hostgroup.web: Reading..."));
  // Unlike the resource, which keeps the configured spelling, the data source reports the
  // server's: "DB" is asked for, "db" is stored.
  EXPECT_EQ(ws->Attr("data.freeipa_hostgroup.db", "name"), freeipa::Json("db"));
  EXPECT_EQ(ws->Attr("data.freeipa_hostgroup.db", "description"), freeipa::Json("databases"));
  EXPECT_EQ(ws->Attr("data.freeipa_hostgroup.web", "description"), freeipa::Json("web"));
  // No member hosts means an unset attribute, not an empty list.
  EXPECT_EQ(ws->Attr("data.freeipa_hostgroup.web", "member_host"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_hostgroup" "ghost" {
  name = "ghost"
}
)");
  // The name is known without any apply, so the failed lookup already stops the plan.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001): ghost: host group not found"));
}

}  // namespace
}  // namespace brackenfold::e2e
