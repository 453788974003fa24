// freeipa_group end to end.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

freeipa::Result<freeipa::GroupShowResult> ShowGroup(const Sim& sim, const std::string& cn) {
  freeipa::GroupShowArgs args{.Cn = cn};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  return sim.Admin()->GroupShow(&args, &opt);
}

using GroupTest = SimTest;

TEST_F(GroupTest, CreateUpdateReplaceDestroy) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "devs"
  description = "Developers"
  gidnumber   = 80001
  nonposix    = false
}
)");
  Must({"apply"});
  auto group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  EXPECT_EQ(group->Result.Gidnumber, 80001);
  auto sent = sim->LastOptions("group_add").as_object();
  EXPECT_EQ(sent.at("nonposix"), freeipa::Json(false));
  EXPECT_EQ(sent.at("all"), freeipa::Json(true));
  EXPECT_FALSE(sent.contains("external"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("Calling GroupAdd"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("Called GroupAdd"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "devs"
  description = "Engineers"
  gidnumber   = 80002
  nonposix    = false
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->Result.Description, "Engineers");
  EXPECT_EQ(group->Result.Gidnumber, 80002);
  EXPECT_FALSE(sim->LastOptions("group_mod").as_object().contains("nonposix"));

  // A plan equal to the state in the compared attributes sends nothing.
  sim->ClearLog();
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "devs"
  description = "Engineers"
  gidnumber   = 80002
  nonposix    = false
}
)");
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("group_mod").empty());

  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn       = "devs"
  nonposix = true
}
)");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok());
  EXPECT_FALSE(group->Result.Gidnumber);

  sim->ClearLog();
  Must({"destroy"});
  EXPECT_THAT(ShowGroup(*sim, "devs").status().ToString(), HasSubstr("NotFound"));
  // The delete carries no optional arguments, and its trace says so.
  EXPECT_THAT(ws->ProviderLog(), HasSubstr(R"("opt_args":null)"));
}

// FreeIPA assigns a gidnumber that the configuration leaves out: after the
// refresh the plan drops it, the modification sends nothing to change, and
// FreeIPA's EmptyModlist answer is a success, not "Failed to update group".
TEST_F(GroupTest, AssignedGidPlannedAwayIsNoFailure) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn = "ops"
}
)");
  ws->Run({"apply"});
  auto group = ShowGroup(*sim, "ops");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  ASSERT_TRUE(group->Result.Gidnumber);

  sim->ClearLog();
  HostRun r = ws->Run({"apply"});
  ASSERT_EQ(sim->Requests("group_mod").size(), 1u) << r.Text();
  EXPECT_FALSE(sim->LastOptions("group_mod").as_object().contains("gidnumber"));
  EXPECT_THAT(r.Text(), Not(HasSubstr("Failed to update group")));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
}

TEST_F(GroupTest, DroppedDescriptionIsClearedOnTheServer) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "qa"
  description = "Testers"
  gidnumber   = 83001
}
)");
  Must({"apply"});
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn        = "qa"
  gidnumber = 83001
}
)");
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("group_mod").as_object().at("description"), freeipa::Json(""));
  auto group = ShowGroup(*sim, "qa");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  EXPECT_FALSE(group->Result.Description);
  EXPECT_EQ(group->Result.Gidnumber, 83001);
}

TEST_F(GroupTest, ImportGoneAndFailures) {
  freeipa::GroupAddArgs add{.Cn = "web"};
  freeipa::GroupAddOptionalArgs add_opt{.Description = "Web", .Gidnumber = 81000};
  ASSERT_TRUE(sim->Admin()->GroupAdd(&add, &add_opt).ok());

  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "web"
  description = "Web"
  gidnumber   = 81000
}
)");
  Must({"import", "freeipa_group.g", "web"});
  EXPECT_EQ(ws->Attr("freeipa_group.g", "gidnumber"), freeipa::Json(81000));
  EXPECT_EQ(ws->Attr("freeipa_group.g", "description"), freeipa::Json());
  // Only the description comes back as a change after import.
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to change"));
  Must({"apply"});

  // A read that fails for another reason than a missing group.
  sim->Fault(R"({"kind": "rpc_body", "method": "group_show", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", \"message\": \"boom\"}}"})");
  r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to read Group"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: InternalError (903): boom"));

  // Gone on the server: the plan creates it again, without a diagnostic.
  freeipa::GroupDelArgs del{.Cn = {"web"}};
  ASSERT_TRUE(sim->Admin()->GroupDel(&del, nullptr).ok());
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add"));

  Must({"apply"});
  EXPECT_TRUE(ShowGroup(*sim, "web").ok());

  // A group that exists already: the add fails and nothing is stored.
  freeipa::GroupAddArgs taken{.Cn = "taken"};
  ASSERT_TRUE(sim->Admin()->GroupAdd(&taken, nullptr).ok());
  ws->WriteConfig(R"(
resource "freeipa_group" "t" {
  cn = "taken"
}
)");
  r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to create Group"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: DuplicateEntry (4002)"));
  EXPECT_FALSE(ws->InState("freeipa_group.t"));
}

TEST_F(GroupTest, DestroyOfGoneGroupAndFailedDelete) {
  ws->WriteConfig(R"(
resource "freeipa_group" "a" {
  cn        = "a"
  gidnumber = 82001
}
resource "freeipa_group" "b" {
  cn        = "b"
  gidnumber = 82002
}
)");
  Must({"apply"});
  sim->Fault(R"({"kind": "rpc_body", "method": "group_del", "body": "{\"result\": null, \"error\": {\"code\": 4001, \"name\": \"NotFound\", \"message\": \"a: group not found\"}}"})");
  sim->Fault(R"({"kind": "rpc_status", "method": "group_del", "status": 500})");
  HostRun r = MustFail({"destroy"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to delete group"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: unexpected http status code: 500"));
  // One delete counted as done, the other stays in the state.
  EXPECT_NE(ws->InState("freeipa_group.a"), ws->InState("freeipa_group.b"));
}

}  // namespace
}  // namespace quillmoss::e2e
