// freeipa_group end to end.
#include <gmock/gmock.h>

#include <filesystem>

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

// FreeIPA assigns a gidnumber that the configuration leaves out: the
// state holds it, the plans settle and no modification is sent.
TEST_F(GroupTest, AssignedGidIsTheServers) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn = "ops"
}
)");
  Must({"apply"});
  auto group = ShowGroup(*sim, "ops");
  ASSERT_TRUE(group.ok()) << group.status().ToString();
  ASSERT_TRUE(group->Result.Gidnumber);

  sim->ClearLog();
  for (int run = 0; run < 2; ++run) {
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes.")) << r.Text();
  }
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("group_mod").empty());
  EXPECT_EQ(ws->Attr("freeipa_group.g", "gidnumber"), freeipa::Json(*group->Result.Gidnumber));
}

// A description changed or cleared by hand shows in the plan and is set
// back; one the configuration leaves out is not managed.
TEST_F(GroupTest, DescriptionChangedByHandIsSetBack) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "qa"
  description = "Testers"
}
resource "freeipa_group" "h" {
  cn = "qb"
}
)");
  Must({"apply"});
  for (const auto& [cn, description] : {std::pair{"qa", ""}, {"qa", "Other"}, {"qb", "By hand"}}) {
    SCOPED_TRACE(std::string(cn) + ": " + description);
    freeipa::GroupModArgs args{.Cn = cn};
    freeipa::GroupModOptionalArgs opt;
    opt.Description = std::string(description);
    ASSERT_TRUE(sim->Admin()->GroupMod(&args, &opt).ok());
    Must({"apply"});
    auto group = ShowGroup(*sim, "qa");
    ASSERT_TRUE(group.ok());
    EXPECT_EQ(group->Result.Description, "Testers");
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }
  auto untouched = ShowGroup(*sim, "qb");
  ASSERT_TRUE(untouched.ok());
  EXPECT_EQ(untouched->Result.Description, "By hand");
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

// FreeIPA stores a group's name lower-cased: another spelling of it, by a
// fix of the configuration or an import under FreeIPA's spelling, keeps the
// group and its members; only another name replaces it.
TEST_F(GroupTest, NameSpeltOtherwiseChangesInPlace) {
  auto configure = [&](const std::string& cn) {
    ws->WriteConfig("resource \"freeipa_group\" \"g\" {\n  cn          = \"" + cn +
                    "\"\n  description = \"Ops\"\n}\n");
  };
  configure("OpsTeam");
  Must({"apply"});
  ASSERT_TRUE(ShowGroup(*sim, "opsteam").ok());
  sim->ClearLog();
  configure("opsteam");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed.")) << r.Text();
  EXPECT_TRUE(sim->Requests("group_del").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
  configure("OPSTEAM");
  Must({"import", "freeipa_group.g", "opsteam"});
  sim->ClearLog();
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
  EXPECT_TRUE(sim->Requests("group_del").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  configure("devteam");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
}

// FreeIPA stores "" as no description: the plan settles on it, also after
// an import.
TEST_F(GroupTest, EmptyDescriptionSettles) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "quiet"
  description = ""
}
)");
  Must({"apply"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  std::filesystem::remove(ws->Path("state.json"));
  Must({"import", "freeipa_group.g", "quiet"});
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("group_mod").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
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
  // The read after the import takes the server's values, and leaves null
  // the kind FreeIPA gives a group unasked: a configuration that holds
  // them plans nothing.
  EXPECT_EQ(ws->Attr("freeipa_group.g", "gidnumber"), freeipa::Json(81000));
  EXPECT_EQ(ws->Attr("freeipa_group.g", "description"), freeipa::Json("Web"));
  EXPECT_EQ(ws->Attr("freeipa_group.g", "nonposix"), freeipa::Json());
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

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

// FreeIPA refuses to make an external group external again: later changes
// and the apply after an import send "external" no more. The way back is
// refused in the plan, since FreeIPA cannot take it.
TEST_F(GroupTest, ExternalGroupStaysManageable) {
  ws->WriteConfig(R"(
resource "freeipa_group" "ext" {
  cn          = "trusted"
  description = "AD users"
  external    = true
}
resource "freeipa_group" "np" {
  cn       = "later"
  nonposix = true
}
)");
  Must({"apply"});

  ws->WriteConfig(R"(
resource "freeipa_group" "ext" {
  cn          = "trusted"
  description = "Trusted domain users"
  external    = true
}
resource "freeipa_group" "np" {
  cn       = "later"
  nonposix = true
  external = true
}
)");
  sim->ClearLog();
  Must({"apply"});
  auto mods = sim->Requests("group_mod");
  ASSERT_EQ(mods.size(), 2u);
  // The external group's modification carries its description alone; the
  // other one turns its group external.
  for (const auto& mod : mods) {
    const auto& options = mod.as_object().at("params").as_array()[1].as_object();
    EXPECT_NE(options.contains("external"), options.contains("description"));
  }
  auto ext = ShowGroup(*sim, "trusted");
  ASSERT_TRUE(ext.ok());
  EXPECT_EQ(ext->Result.Description, "Trusted domain users");
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // An imported external group: the configured "external" is what it is.
  freeipa::GroupAddArgs add{.Cn = "adusers"};
  freeipa::GroupAddOptionalArgs kind;
  kind.External = true;
  ASSERT_TRUE(sim->Admin()->GroupAdd(&add, &kind).ok());
  ws->WriteConfig(R"(
resource "freeipa_group" "ext" {
  cn          = "trusted"
  description = "Trusted domain users"
  external    = true
}
resource "freeipa_group" "np" {
  cn       = "later"
  nonposix = true
  external = true
}
resource "freeipa_group" "imp" {
  cn          = "adusers"
  description = "Imported"
  external    = true
}
)");
  Must({"import", "freeipa_group.imp", "adusers"});
  EXPECT_EQ(ws->Attr("freeipa_group.imp", "external"), freeipa::Json(true));
  sim->ClearLog();
  Must({"apply"});
  EXPECT_FALSE(sim->LastOptions("group_mod").as_object().contains("external"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(R"(
resource "freeipa_group" "ext" {
  cn       = "trusted"
  external = false
}
resource "freeipa_group" "np" {
  cn       = "later"
  nonposix = true
  external = true
}
resource "freeipa_group" "imp" {
  cn          = "adusers"
  description = "Imported"
  external    = true
}
)");
  sim->ClearLog();
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Cannot turn an external group back"));
  EXPECT_TRUE(sim->Requests("group_mod").empty());
  EXPECT_TRUE(sim->Requests("group_del").empty());
  EXPECT_EQ(ws->Attr("freeipa_group.ext", "external"), freeipa::Json(true));
}

// After an import the group's kind comes from the server: a configuration
// that names it, either way, keeps the group and its members.
TEST_F(GroupTest, ImportKeepsTheGroupOfTheConfiguredKind) {
  struct Case {
    const char* cn;
    bool nonposix;
    bool external;
    const char* attributes;
  };
  const Case cases[] = {
      {"posix", false, false, "nonposix = false"},
      {"plain", true, false, "nonposix = true"},
      {"ext", false, true, "external = true"},
      {"extnp", false, true, "nonposix = true\n  external = true"},
  };
  std::string config;
  for (const Case& c : cases) {
    freeipa::GroupAddArgs add{.Cn = c.cn};
    freeipa::GroupAddOptionalArgs kind;
    if (c.nonposix) kind.Nonposix = true;
    if (c.external) kind.External = true;
    ASSERT_TRUE(sim->Admin()->GroupAdd(&add, &kind).ok()) << c.cn;
    config += std::string("resource \"freeipa_group\" \"") + c.cn + "\" {\n  cn = \"" + c.cn + "\"\n  " +
              c.attributes + "\n}\n";
  }
  ws->WriteConfig(config);
  for (const Case& c : cases) Must({"import", std::string("freeipa_group.") + c.cn, c.cn});

  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added")) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("0 destroyed")) << r.Text();
  EXPECT_TRUE(sim->Requests("group_del").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  for (const Case& c : cases) EXPECT_TRUE(ShowGroup(*sim, c.cn).ok()) << c.cn;
}

// A POSIX group created without "nonposix" is what "nonposix = false"
// asks for: naming it later replaces nothing; asking the other kind does.
TEST_F(GroupTest, NamingTheKindLaterReplacesOnlyAnotherKind) {
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn = "kind"
}
)");
  Must({"apply"});
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn       = "kind"
  nonposix = false
}
)");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn       = "kind"
  nonposix = true
}
)");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  auto group = ShowGroup(*sim, "kind");
  ASSERT_TRUE(group.ok());
  EXPECT_FALSE(group->Result.Gidnumber);
}

// After an import the plan shows the server's values the apply would
// replace; a number the configuration leaves out stays on the server, and
// in the state, with no change planned.
TEST_F(GroupTest, ImportShowsWhatTheApplyChanges) {
  freeipa::GroupAddArgs add{.Cn = "ops"};
  freeipa::GroupAddOptionalArgs add_opt{.Description = "Operations", .Gidnumber = 81500};
  ASSERT_TRUE(sim->Admin()->GroupAdd(&add, &add_opt).ok());
  ws->WriteConfig(R"(
resource "freeipa_group" "g" {
  cn          = "ops"
  description = "Ops team"
}
)");
  Must({"import", "freeipa_group.g", "ops"});
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr(R"("Operations" -> "Ops team")"));
  EXPECT_THAT(r.out, Not(HasSubstr("gidnumber")));
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("group_mod").as_object().at("description"), freeipa::Json("Ops team"));
  EXPECT_FALSE(sim->LastOptions("group_mod").as_object().contains("gidnumber"));
  auto group = ShowGroup(*sim, "ops");
  ASSERT_TRUE(group.ok());
  EXPECT_EQ(group->Result.Gidnumber, 81500);
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  EXPECT_EQ(ws->Attr("freeipa_group.g", "gidnumber"), freeipa::Json(81500));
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
