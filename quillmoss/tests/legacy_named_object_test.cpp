// freeipa_hostgroup, freeipa_sudo_cmd and freeipa_sudo_cmdgroup end to end:
// one table, since the three behave alike.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs three kinds of named object through apply, plan, import and destroy, checking Terraform's
// output and state against what the server holds. A table row carries a kind's resource type, its
// names and callbacks that read, delete or add the object through the admin client, so a loop over
// the rows needs no branch per kind. Config writes one resource labelled "o", and the callbacks
// then look at the server without going through Terraform. Steps within a pass build on each
// other, and each pass ends with a destroy, so the next kind starts with nothing left in the
// state.
struct NamedKind {
  const char* type;
  const char* name;
  const char* other_name;
  const char* mod_method;
  // The description on the server; "<gone>" when the object is missing.
  std::function<std::string(const Sim&, const std::string&)> description;
  std::function<void(const Sim&, const std::string&)> remove;
  std::function<void(const Sim&, const std::string&, const std::string&)> add;
};

std::string Describe(const freeipa::Status& status, const std::optional<std::string>& description) {
  if (!status.ok()) return status.ToString().find("NotFound") != std::string::npos ? "<gone>" : status.ToString();
  return description.value_or("<none>");
}

// Built on the first call and kept for the whole run, so references into it stay valid. Some tests
// pick rows by position (0 host group, 1 sudo command, 2 command group): add new rows at the end.
const std::vector<NamedKind>& Kinds() {
  static const std::vector<NamedKind> kinds = {
      {"freeipa_hostgroup", "webservers", "dbservers", "hostgroup_mod",
       [](const Sim& sim, const std::string& name) {
         freeipa::HostgroupShowArgs args{.Cn = name};
         auto r = sim.Admin()->HostgroupShow(&args, nullptr);
         // The result is read only when the call succeeded; on failure Describe goes by the status
         // alone.
         return Describe(r.status(), r.ok() ? r->Result.Description : std::nullopt);
       },
       [](const Sim& sim, const std::string& name) {
         freeipa::HostgroupDelArgs args{.Cn = {name}};
         // ASSERT_TRUE leaves only this lambda: a failure is recorded, but the calling test
         // carries on.
         ASSERT_TRUE(sim.Admin()->HostgroupDel(&args, nullptr).ok());
       },
       [](const Sim& sim, const std::string& name, const std::string& description) {
         freeipa::HostgroupAddArgs args{.Cn = name};
         freeipa::HostgroupAddOptionalArgs opt{.Description = description};
         ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args, &opt).ok());
       }},
      {"freeipa_sudo_cmd", "/usr/bin/less", "/usr/bin/more", "sudocmd_mod",
       [](const Sim& sim, const std::string& name) {
         freeipa::SudocmdShowArgs args{.Sudocmd = name};
         auto r = sim.Admin()->SudocmdShow(&args, nullptr);
         return Describe(r.status(), r.ok() ? r->Result.Description : std::nullopt);
       },
       [](const Sim& sim, const std::string& name) {
         freeipa::SudocmdDelArgs args{.Sudocmd = {name}};
         ASSERT_TRUE(sim.Admin()->SudocmdDel(&args, nullptr).ok());
       },
       [](const Sim& sim, const std::string& name, const std::string& description) {
         freeipa::SudocmdAddArgs args{.Sudocmd = name};
         freeipa::SudocmdAddOptionalArgs opt{.Description = description};
         ASSERT_TRUE(sim.Admin()->SudocmdAdd(&args, &opt).ok());
       }},
      {"freeipa_sudo_cmdgroup", "pagers", "editors", "sudocmdgroup_mod",
       [](const Sim& sim, const std::string& name) {
         freeipa::SudocmdgroupShowArgs args{.Cn = name};
         auto r = sim.Admin()->SudocmdgroupShow(&args, nullptr);
         return Describe(r.status(), r.ok() ? r->Result.Description : std::nullopt);
       },
       [](const Sim& sim, const std::string& name) {
         freeipa::SudocmdgroupDelArgs args{.Cn = {name}};
         ASSERT_TRUE(sim.Admin()->SudocmdgroupDel(&args, nullptr).ok());
       },
       [](const Sim& sim, const std::string& name, const std::string& description) {
         freeipa::SudocmdgroupAddArgs args{.Cn = name};
         freeipa::SudocmdgroupAddOptionalArgs opt{.Description = description};
         ASSERT_TRUE(sim.Admin()->SudocmdgroupAdd(&args, &opt).ok());
       }},
  };
  return kinds;
}

// The caller's description_line brings its own indent and newline, and "" leaves the attribute
// out. Values are pasted in without escaping, so a quote or backslash in one would break the
// configuration.
std::string Config(const NamedKind& k, const std::string& name, const std::string& description_line) {
  return "resource \"" + std::string(k.type) + "\" \"o\" {\n  name = \"" + name + "\"\n" + description_line + "}\n";
}

using NamedObjectTest = SimTest;

TEST_F(NamedObjectTest, LifeCycle) {
  for (const NamedKind& k : Kinds()) {
    // Names the kind in each failure message, since the loop runs the same lines for all rows.
    SCOPED_TRACE(k.type);
    const std::string addr = std::string(k.type) + ".o";

    ws->WriteConfig(Config(k, k.name, "  description = \"first\"\n"));
    Must({"apply"});
    EXPECT_EQ(k.description(*sim, k.name), "first");
    EXPECT_EQ(ws->Attr(addr, "id"), freeipa::Json(k.name));
    // With -detailed-exitcode a plan exits 0 when nothing is pending and 2 when there are changes,
    // so an empty plan is the successful case here.
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

    ws->WriteConfig(Config(k, k.name, "  description = \"second\"\n"));
    EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
    EXPECT_EQ(k.description(*sim, k.name), "second");

    // Removing the description clears it on the server.
    ws->WriteConfig(Config(k, k.name, ""));
    Must({"apply"});
    EXPECT_EQ(k.description(*sim, k.name), "<none>");
    // Reading the server shows only the outcome; this checks the request, where a removed
    // description travels as an empty string.
    EXPECT_EQ(sim->LastOptions(k.mod_method).as_object().at("description"), freeipa::Json(""));
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

    // A new name replaces the object.
    ws->WriteConfig(Config(k, k.other_name, ""));
    // Both counts matter: an in-place rename would read "0 added, 1 changed, 0 destroyed."
    EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
    EXPECT_EQ(k.description(*sim, k.name), "<gone>");
    EXPECT_EQ(k.description(*sim, k.other_name), "<none>");

    // Gone on the server: the plan creates it again, without a diagnostic.
    k.remove(*sim, k.other_name);
    // Run instead of Must, because the expected exit code is 2.
    HostRun r = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(r.code, 2) << r.Text();
    EXPECT_THAT(r.out, HasSubstr("1 to add"));
    Must({"apply"});

    // Destroying what is already gone succeeds.
    k.remove(*sim, k.other_name);
    // A refresh would notice the loss and drop the object from the state, leaving nothing to
    // delete. Skipping it makes the provider delete an object that is missing.
    Must({"destroy", "-refresh=false"});
    EXPECT_FALSE(ws->InState(addr));
  }
}

TEST_F(NamedObjectTest, ImportThenPlanReplacesNothing) {
  for (const NamedKind& k : Kinds()) {
    SCOPED_TRACE(k.type);
    const std::string addr = std::string(k.type) + ".o";
    // Created outside Terraform with the same description as the configuration, so the plan after
    // the import has to be empty.
    k.add(*sim, k.name, "kept");
    ws->WriteConfig(Config(k, k.name, "  description = \"kept\"\n"));

    Must({"import", addr, k.name});
    EXPECT_EQ(ws->Attr(addr, "name"), freeipa::Json(k.name));
    // The read after the import takes the server's description.
    EXPECT_EQ(ws->Attr(addr, "description"), freeipa::Json("kept"));
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
    ws->WriteConfig(Config(k, k.name, "  description = \"new\"\n"));
    // The imported name must match the configured one, or this plan would replace the object
    // instead of changing its description.
    HostRun r = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
    EXPECT_THAT(r.out, HasSubstr(R"("kept" -> "new")"));
    Must({"apply"});
    EXPECT_EQ(k.description(*sim, k.name), "new");
    Must({"destroy"});
    EXPECT_EQ(k.description(*sim, k.name), "<gone>");
  }
}

// Host and command group names are stored lower-cased: another spelling,
// by a fix of the configuration or an import under FreeIPA's spelling,
// keeps the object. A sudo command's name keeps its case, so there it is
// another command.
TEST_F(NamedObjectTest, NameSpeltOtherwiseKeepsTheObjectWhereFreeIPALowerCases) {
  // One respelling of a row's name. The kind is a reference into the static table, and replaced
  // tells whether the new spelling counts as another object.
  struct Case {
    const NamedKind& kind;
    const char* spelling;
    bool replaced;
  };
  const Case cases[] = {
      {Kinds()[0], "WebServers", false},
      {Kinds()[2], "Pagers", false},
      {Kinds()[1], "/usr/bin/LESS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.type);
    const std::string addr = std::string(c.kind.type) + ".o";
    ws->WriteConfig(Config(c.kind, c.kind.name, "  description = \"d\"\n"));
    Must({"apply"});
    // Only the case of the name differs from the first apply: "webservers" becomes "WebServers",
    // and "/usr/bin/less" becomes "/usr/bin/LESS".
    ws->WriteConfig(Config(c.kind, c.spelling, "  description = \"d\"\n"));
    HostRun r = Must({"apply"});
    if (c.replaced) {
      EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed.")) << r.Text();
      Must({"destroy"});
      // The remaining steps look the object up under its first name, which the replacement has
      // removed.
      continue;
    }
    // The new spelling is still one change, since the state held the old one, but nothing is
    // created or destroyed.
    EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed.")) << r.Text();
    EXPECT_EQ(c.kind.description(*sim, c.kind.name), "d");
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

    // Terraform forgets the object while the server keeps it. The import needs this, as it refuses
    // an address already in the state.
    std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
    // Imported as "webservers" while the configuration says "WebServers", so the next apply has to
    // settle the two spellings without a replacement.
    Must({"import", addr, c.kind.name});
    r = Must({"apply"});
    EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
    EXPECT_EQ(c.kind.description(*sim, c.kind.name), "d");
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
    Must({"destroy"});
    EXPECT_EQ(c.kind.description(*sim, c.kind.name), "<gone>");
  }
}

TEST_F(NamedObjectTest, RefusalsAreReportedWithTheirObjectWords) {
  ws->WriteConfig(R"(
resource "freeipa_sudo_cmd" "bad" {
  name = "/usr/bin/trailing."
}
)");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Error creating freeipa sudo command: ValidationError"));
  // A refused create must leave no entry, or later runs would take the command for an existing
  // one.
  EXPECT_FALSE(ws->InState("freeipa_sudo_cmd.bad"));

  ws->WriteConfig(R"(
resource "freeipa_hostgroup" "g" {
  name = "webservers"
}
)");
  // The host group has to be in the state first: the plans below fail while refreshing it.
  Must({"apply"});
  // The reply carries an error in its body, and the message must show both its name and its code,
  // 903.
  sim->Fault(R"({"kind": "rpc_body", "method": "hostgroup_show", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", \"message\": \"boom\"}}"})");
  r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Error reading freeipa hostgroup: InternalError (903): boom"));

  // Answered 401 after each renewed login: the read says the session could
  // not be renewed.
  sim->Fault(R"({"kind": "rpc_status", "status": 401, "count": 3, "method": "hostgroup_show"})");
  r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Error reading freeipa hostgroup: the session could not be renewed: the request "
                                  "was refused (HTTP 401) again after each of 2 new logins"));
}

// FreeIPA's refusal is told by its code, not by its text: the command is
// still allowed by a rule whose name reads "NotFound", so the destroy fails
// and the command stays, in the state and on the server.
TEST_F(NamedObjectTest, RefusedDeleteFailsWhateverItsTextSays) {
  ws->WriteConfig(R"(resource "freeipa_sudo_cmd" "o" { name = "/usr/bin/less" })");
  Must({"apply"});
  // The rule's name puts "NotFound" into the refusal's text, so a provider that searched the text
  // would take the command for already deleted.
  freeipa::SudoruleAddArgs rule{.Cn = "NotFoundRule"};
  ASSERT_TRUE(sim->Admin()->SudoruleAdd(&rule, nullptr).ok());
  freeipa::SudoruleAddAllowCommandArgs allow{.Cn = "NotFoundRule"};
  freeipa::SudoruleAddAllowCommandOptionalArgs allow_opt{.Sudocmd = std::vector<std::string>{"/usr/bin/less"}};
  ASSERT_TRUE(sim->Admin()->SudoruleAddAllowCommand(&allow, &allow_opt).ok());

  HostRun r = MustFail({"destroy"});
  EXPECT_THAT(r.Text(), HasSubstr("DependentEntry (4307): /usr/bin/less cannot be deleted because sudorule "
                                  "NotFoundRule requires it"));
  EXPECT_TRUE(ws->InState("freeipa_sudo_cmd.o"));
  EXPECT_EQ(Kinds()[1].description(*sim, "/usr/bin/less"), "<none>");
}

}  // namespace
}  // namespace quillmoss::e2e
