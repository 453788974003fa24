// freeipa_group and data.freeipa_group end to end.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads the group straight from the server, past the provider. A group that does not exist comes
// back as an error status, so a caller tests ok() before it reads Result.
freeipa::Result<freeipa::GroupShowResult> ShowGroup(const Sim& sim, const std::string& cn) {
  freeipa::GroupShowArgs args{.Cn = cn};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  return sim.Admin()->GroupShow(&args, &opt);
}

// Makes a group behind the provider's back, so that an import has something to find. ASSERT_TRUE
// returns from this helper only: after a failed add the calling test still runs on.
void AddGroup(const Sim& sim, const std::string& cn, freeipa::GroupAddOptionalArgs opt = {}) {
  freeipa::GroupAddArgs args{.Cn = cn};
  auto r = sim.Admin()->GroupAdd(&args, &opt);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

using GroupTest = SimTest;

// The gid number stands for the group's identity: it is noted after the first apply and must be
// the same after the second, so a group that was deleted and made anew under the other spelling
// would stand out.
TEST_F(GroupTest, NameInCapitalsKeepsTheGroup) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name = "Devs"
}
)");
  Must({"apply"});
  auto group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  const auto gid = group->Result.Gidnumber;

  // With -detailed-exitcode a plan exits 0 for an empty diff and 2 for pending changes, so the
  // exit code tells them apart as well as the text.
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  Must({"apply"});
  group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->Result.Gidnumber, gid);

  // Imported elsewhere under the server's spelling: the configured one is
  // no new group.
  Workspace other(*sim, Plugin());
  other.WriteConfig(R"(
resource "freeipa_group" "g" {
  name = "Devs"
}
)");
  // The exit code of Run is asserted by hand here. Without a good import the plan below would
  // propose a new group, and its text would still hold no "must be replaced".
  r = other.Run({"import", "freeipa_group.g", "devs"});
  ASSERT_EQ(r.code, 0) << r.Text();
  r = other.Run({"plan"});
  // A plain plan exits 0 with pending changes too, so this step rules out a replacement and not an
  // update in place.
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
}

TEST_F(GroupTest, LifecycleUpdateClearReplaceDestroy) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name        = "devs"
  description = "Developers"
  gid_number  = 80001
  addattr     = ["businesscategory=eng"]
}
)");
  HostRun r = Must({"apply"});
  auto group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  EXPECT_EQ(group->Result.Gidnumber, 80001);
  // The configuration names neither kind, yet the state records false and the add request below
  // carries both flags as an explicit false.
  EXPECT_EQ(ws->Attr("freeipa_group.g", "nonposix"), freeipa::Json(false));
  auto sent = sim->LastOptions("group_add").as_object();
  EXPECT_EQ(sent.at("nonposix"), freeipa::Json(false));
  EXPECT_EQ(sent.at("external"), freeipa::Json(false));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("created a user group resource"));

  // Removing the description clears it; removing the GID leaves it.
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name    = "devs"
  addattr = ["businesscategory=eng"]
}
)");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok());
  EXPECT_FALSE(group->Result.Description);
  EXPECT_EQ(group->Result.Gidnumber, 80001);
  // The same gid on the server is not enough: the modify request must not mention the gid at all.
  EXPECT_FALSE(sim->LastOptions("group_mod").as_object().contains("gidnumber"));

  // A configured kind that changes replaces the group.
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name     = "devs"
  nonposix = true
}
)");
  // The state holds nonposix = false from the first apply, so true is a change of kind. A
  // non-POSIX group has no gid, and the empty Gidnumber below shows that the new group took the
  // place of 80001.
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  group = ShowGroup(*sim, "devs");
  ASSERT_TRUE(group.ok());
  EXPECT_FALSE(group->Result.Gidnumber);

  r = Must({"destroy"});
  EXPECT_THAT(ShowGroup(*sim, "devs").status().ToString(), HasSubstr("NotFound"));
}

// Leaving the kind out later keeps the group as it is: neither a change
// that records the default nor, once configured again, a replacement.
TEST_F(GroupTest, KindLeftOutKeepsTheGroup) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name     = "plain"
  nonposix = true
}
)");
  Must({"apply"});
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name = "plain"
}
)");
  // The state holds true and the configuration nothing. A default of false filled in here would
  // show up as a change.
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  // This apply must leave the recorded true alone. Were it overwritten with false, the last plan,
  // which configures true again, would propose a replacement.
  Must({"apply"});
  EXPECT_EQ(ws->Attr("freeipa_group.g", "nonposix"), freeipa::Json(true));
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name     = "plain"
  nonposix = true
}
)");
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// What counts is that both attributes are set, not their values: nonposix = false clashes with
// gid_number although it asks for a POSIX group. The empty request log shows that the refusal
// comes before the simulator is asked anything.
TEST_F(GroupTest, ConflictingKindsRefusedBeforePlanning) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name       = "devs"
  gid_number = 5
  nonposix   = false
}
)");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Invalid Attribute Combination"));
  EXPECT_THAT(r.err, HasSubstr("These attributes cannot be configured together: [gid_number,nonposix]"));
  EXPECT_TRUE(sim->Requests().empty());
}

// An imported group of each kind plans no replacement with the
// configuration that describes it.
TEST_F(GroupTest, ImportEachKind) {
  AddGroup(*sim, "posix1", {.Description = "d"});
  AddGroup(*sim, "plain1", {.Nonposix = true});
  AddGroup(*sim, "ext1", {.External = true});
  ws->WriteConfig(R"(
resource "freeipa_group" "p" {
  name        = "posix1"
  description = "d"
}
resource "freeipa_group" "n" {
  name     = "plain1"
  nonposix = true
}
resource "freeipa_group" "e" {
  name     = "ext1"
  external = true
}
)");
  // The first element spells out std::pair because the element type of a braced list cannot be
  // deduced from nested braces; the other two convert to it.
  for (const auto& [addr, id] : {std::pair{"freeipa_group.p", "posix1"}, {"freeipa_group.n", "plain1"},
                                 {"freeipa_group.e", "ext1"}}) {
    Must({"import", addr, id});
  }
  EXPECT_EQ(ws->Attr("freeipa_group.n", "nonposix"), freeipa::Json(true));
  EXPECT_EQ(ws->Attr("freeipa_group.e", "external"), freeipa::Json(true));
  EXPECT_EQ(ws->Attr("freeipa_group.p", "description"), freeipa::Json("d"));
  // The configuration describes what the server holds: nothing to change,
  // and a gid the configuration leaves out is the one FreeIPA assigned.
  EXPECT_EQ(ws->Attr("freeipa_group.p", "gid_number").value_or(freeipa::Json()).kind(), freeipa::Json::Kind::kNumber);
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

TEST_F(GroupTest, GoneOnTheServerAndReadFailures) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name = "devs"
}
)");
  Must({"apply"});
  // A show that fails otherwise: its error, the state kept.
  sim->Fault(R"({"kind": "rpc_body", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", \"message\": \"boom\"}}", "method": "group_show"})");
  // Only a not-found answer may take a group out of the state. If error 903 did so too, the next
  // apply would try to create a group that still exists.
  HostRun r = MustFail({"refresh"});
  EXPECT_THAT(r.err, HasSubstr("Error reading freeipa group devs: InternalError (903): boom"));
  EXPECT_THAT(r.err, Not(HasSubstr("not found")));
  EXPECT_TRUE(ws->InState("freeipa_group.g"));

  freeipa::GroupDelArgs del{.Cn = {"devs"}};
  ASSERT_TRUE(sim->Admin()->GroupDel(&del).ok());
  // Without the refresh the host does not notice that the group is gone, so it is the provider's
  // delete that meets the missing group and has to count it as done.
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));

  // The destroy emptied the state, so this apply creates the group again. Now the plan's own
  // refresh finds the loss and turns it into a creation.
  Must({"apply"});
  ASSERT_TRUE(sim->Admin()->GroupDel(&del).ok());
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("will be created"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] Group devs not found"));
}

// The name of admins is known from the start, so it can be read while planning. devs takes its
// name from a group that the same apply creates and has to wait for it.
TEST_F(GroupTest, DataSourceAtPlanAndAtApply) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  name        = "devs"
  description = "Developers"
  nonposix    = true
}

data "freeipa_group" "admins" {
  name = "ADMINS"
}

data "freeipa_group" "devs" {
  name = freeipa_group.g.name
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_group.admins: Read complete [id=admins]"));
  // The data source stores the server's spelling, not the configured "ADMINS".
  EXPECT_EQ(ws->Attr("data.freeipa_group.admins", "name"), freeipa::Json("admins"));
  EXPECT_EQ(ws->Attr("data.freeipa_group.admins", "member_user"), freeipa::Json(freeipa::Json::Array{"admin"}));
  EXPECT_EQ(ws->Attr("data.freeipa_group.admins", "gid_number"), freeipa::Json(1234500000));
  EXPECT_EQ(ws->Attr("data.freeipa_group.devs", "description"), freeipa::Json("Developers"));
  // A non-POSIX group has no gid, and a group without members yields an unset member_user, not an
  // empty list.
  EXPECT_EQ(ws->Attr("data.freeipa_group.devs", "gid_number"), freeipa::Json());
  EXPECT_EQ(ws->Attr("data.freeipa_group.devs", "member_user"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_group" "none" {
  name = "nosuchgroup"
}
)");
  // For a resource a missing group means creating it; for a data source it is an error, and it
  // already stops the plan.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001): nosuchgroup: group not found"));
}

}  // namespace
}  // namespace brackenfold::e2e
