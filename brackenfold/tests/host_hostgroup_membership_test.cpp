// freeipa_host_hostgroup_membership end to end: the real binary under the
// host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Texts = std::vector<std::string>;

// The direct hosts and host groups of a group on the server.
std::pair<Texts, Texts> Members(const Sim& sim, const std::string& group) {
  freeipa::HostgroupShowArgs args{.Cn = group};
  auto res = sim.Admin()->HostgroupShow(&args);
  EXPECT_TRUE(res.ok()) << res.status().ToString();
  if (!res.ok()) return {};
  return {res->Result.MemberHost.value_or(Texts{}), res->Result.MemberHostgroup.value_or(Texts{})};
}

void ChangeOnServer(const Sim& sim, bool add, const std::string& group, const Texts& hosts, const Texts& groups) {
  if (add) {
    freeipa::HostgroupAddMemberArgs args{.Cn = group};
    freeipa::HostgroupAddMemberOptionalArgs opt;
    if (!hosts.empty()) opt.Host = hosts;
    if (!groups.empty()) opt.Hostgroup = groups;
    auto res = sim.Admin()->HostgroupAddMember(&args, &opt);
    ASSERT_TRUE(res.ok() && res->Completed > 0) << res.status().ToString();
  } else {
    freeipa::HostgroupRemoveMemberArgs args{.Cn = group};
    freeipa::HostgroupRemoveMemberOptionalArgs opt;
    if (!hosts.empty()) opt.Host = hosts;
    if (!groups.empty()) opt.Hostgroup = groups;
    auto res = sim.Admin()->HostgroupRemoveMember(&args, &opt);
    ASSERT_TRUE(res.ok() && res->Completed > 0) << res.status().ToString();
  }
}

// Hosts a, b and c and the groups web and db, made on the server.
void Seed(const Sim& sim) {
  for (const char* fqdn : {"a.example.test", "b.example.test", "c.example.test"}) {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt;
    opt.Force = true;
    ASSERT_TRUE(sim.Admin()->HostAdd(&args, &opt).ok());
  }
  for (const char* name : {"web", "db"}) {
    freeipa::HostgroupAddArgs args{.Cn = name};
    ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args).ok());
  }
}

// The objects and one list-form membership of web.
std::string ListConfig(const std::string& members) {
  return R"(
resource "freeipa_host" "a" {
  name       = "a.example.test"
  ip_address = "192.0.2.1"
}
resource "freeipa_host" "b" {
  name       = "b.example.test"
  ip_address = "192.0.2.2"
}
resource "freeipa_host" "c" {
  name       = "c.example.test"
  ip_address = "192.0.2.3"
}
resource "freeipa_hostgroup" "web" {
  name = "web"
}
resource "freeipa_hostgroup" "db" {
  name = "db"
}
resource "freeipa_host_hostgroup_membership" "m" {
  name = freeipa_hostgroup.web.name
)" + members + "}\n";
}

using HostGroupMembershipTest = SimTest;

TEST_F(HostGroupMembershipTest, ListFormLifecycle) {
  ws->WriteConfig(ListConfig(R"(
  identifier = "main"
  hosts      = [freeipa_host.a.name, freeipa_host.b.name]
  hostgroups = [freeipa_hostgroup.db.name]
)"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 6 added, 0 changed, 0 destroyed."));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "id"), freeipa::Json("web/m/main"));
  EXPECT_EQ(Members(*sim, "web"), (std::pair<Texts, Texts>{{"a.example.test", "b.example.test"}, {"db"}}));

  // In place: a out, c in.
  ws->WriteConfig(ListConfig(R"(
  identifier = "main"
  hosts      = [freeipa_host.b.name, freeipa_host.c.name]
  hostgroups = [freeipa_hostgroup.db.name]
)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(Members(*sim, "web").first, (Texts{"b.example.test", "c.example.test"}));

  // Removing the host groups takes them off the server.
  ws->WriteConfig(ListConfig(R"(
  identifier = "main"
  hosts      = [freeipa_host.b.name, freeipa_host.c.name]
)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(Members(*sim, "web").second, Texts{});

  // A new identifier replaces the membership.
  ws->WriteConfig(ListConfig(R"(
  identifier = "other"
  hosts      = [freeipa_host.b.name, freeipa_host.c.name]
)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "id"), freeipa::Json("web/m/other"));
  EXPECT_EQ(Members(*sim, "web").first, (Texts{"b.example.test", "c.example.test"}));

  // A member taken off on the server is dropped by the refresh and added
  // again by the next apply.
  ChangeOnServer(*sim, false, "web", {"b.example.test"}, {});
  r = Must({"refresh"});
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "hosts"),
            freeipa::Json(freeipa::Json::Array{"c.example.test"}));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(Members(*sim, "web").first, (Texts{"c.example.test", "b.example.test"}));

  // A group left without members drops the membership from the state.
  ChangeOnServer(*sim, false, "web", {"b.example.test", "c.example.test"}, {});
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_host_hostgroup_membership.m"));
  Must({"apply"});

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 6 destroyed."));
  ws->ExpectLogFree({kAdminPassword});
}

TEST_F(HostGroupMembershipTest, SingleFormImportAndGoneOnTheServer) {
  Seed(*sim);
  ws->WriteConfig(R"(
resource "freeipa_host_hostgroup_membership" "m" {
  name      = "web"
  hostgroup = "db"
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Warning: Attribute Deprecated"));
  EXPECT_THAT(r.err, HasSubstr("use hostgroups instead"));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "id"), freeipa::Json("web/hg/db"));
  EXPECT_EQ(Members(*sim, "web").second, Texts{"db"});

  // The member gone on the server: the refresh drops the resource, and a
  // destroy of a group that is gone still finishes.
  ChangeOnServer(*sim, false, "web", {}, {"db"});
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_host_hostgroup_membership.m"));

  ChangeOnServer(*sim, true, "web", {}, {"db"});
  r = Must({"import", "freeipa_host_hostgroup_membership.m", "web/hg/db"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "name"), freeipa::Json("web"));
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  freeipa::HostgroupDelArgs del{.Cn = {"web"}};
  ASSERT_TRUE(sim->Admin()->HostgroupDel(&del).ok());
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

// The import adopts none of the group's members: the next apply adds the
// configured ones (already there) in place and takes nothing off.
TEST_F(HostGroupMembershipTest, ListFormImportThenSamePlanReplacesNothing) {
  Seed(*sim);
  ChangeOnServer(*sim, true, "web", {"a.example.test", "b.example.test", "c.example.test"}, {});
  ws->WriteConfig(R"(
resource "freeipa_host_hostgroup_membership" "m" {
  name       = "web"
  identifier = "main"
  hosts      = ["a.example.test", "b.example.test"]
}
)");
  HostRun r = Must({"import", "freeipa_host_hostgroup_membership.m", "web/m/main"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "identifier"), freeipa::Json("main"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  r = Must({"destroy"});
  freeipa::HostgroupShowArgs show{.Cn = "web"};
  auto held = sim->Admin()->HostgroupShow(&show);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(held->Result.MemberHost.value_or(std::vector<std::string>{}),
            std::vector<std::string>{"c.example.test"});
}

TEST_F(HostGroupMembershipTest, CreateThatFailsPartWayLeavesWhatItAddedInState) {
  Seed(*sim);
  ws->WriteConfig(R"(
resource "freeipa_host_hostgroup_membership" "m" {
  name  = "web"
  hosts = ["a.example.test", "ghost.example.test"]
}
)");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("ghost.example.test no such entry"));
  EXPECT_TRUE(ws->Tainted("freeipa_host_hostgroup_membership.m"));
  EXPECT_EQ(ws->Attr("freeipa_host_hostgroup_membership.m", "hosts"),
            freeipa::Json(freeipa::Json::Array{"a.example.test"}));
  EXPECT_EQ(Members(*sim, "web").first, Texts{"a.example.test"});

  // The destroy takes off what the failed create added.
  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_EQ(Members(*sim, "web").first, Texts{});

  // A self-membership is refused before anything is sent.
  ws->WriteConfig(R"(
resource "freeipa_host_hostgroup_membership" "m" {
  name       = "web"
  hostgroups = ["web"]
}
)");
  sim->ClearLog();
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("web cannot be membership of itself"));
  EXPECT_TRUE(sim->Requests("hostgroup_add_member").empty());

  // Two forms at once are refused before planning.
  ws->WriteConfig(R"(
resource "freeipa_host_hostgroup_membership" "m" {
  name  = "web"
  host  = "a.example.test"
  hosts = ["b.example.test"]
}
)");
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Invalid Attribute Combination"));
}

}  // namespace
}  // namespace brackenfold::e2e
