// freeipa_sudo_cmd, freeipa_sudo_cmdgroup and data.freeipa_sudo_cmdgroup
// end to end: the real binary under the host harness against the simulator.
// The two resources behave alike, so each scenario runs over both.
#include <functional>

#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One of the twins: its type, a name as configured and as FreeIPA keeps it,
// and the server calls the tests look and meddle with.
struct Twin {
  // The Terraform resource type. Config and Addr both build on it, so the block that is written
  // and the address that is looked up stay in step.
  const char* type;
  const char* name;         // as configured
  const char* server_name;  // as FreeIPA stores it
  const char* other_name;   // a rename target
  // Creates the object straight on the server, outside Terraform. A null description leaves the
  // optional field unset, so the entry starts without one.
  std::function<freeipa::Status(const freeipa::Client&, const std::string&, const char*)> add;
  // The description on the server; "<gone>" when the object is missing.
  std::function<std::string(const freeipa::Client&, const std::string&)> description;
  // Changes the description outside Terraform, so that a test can make the server differ from the
  // state.
  std::function<freeipa::Status(const freeipa::Client&, const std::string&, const std::string&)> set_description;
  // Deletes the object outside Terraform. Both delete calls take a list of names, so each twin
  // wraps its one name in braces.
  std::function<freeipa::Status(const freeipa::Client&, const std::string&)> del;
};

std::string Described(const std::optional<std::string>& d) { return d ? *d : "<none>"; }

// The capital L stands in both names: a command is expected to keep its case on the server, unlike
// a group.
const Twin kCommand{
    "freeipa_sudo_cmd", "/usr/bin/Less", "/usr/bin/Less", "/bin/cat",
    [](const freeipa::Client& c, const std::string& name, const char* desc) {
      freeipa::SudocmdAddArgs args{.Sudocmd = name};
      freeipa::SudocmdAddOptionalArgs opt;
      if (desc) opt.Description = desc;
      return c.SudocmdAdd(&args, &opt).status();
    },
    [](const freeipa::Client& c, const std::string& name) {
      freeipa::SudocmdShowArgs args{.Sudocmd = name};
      auto res = c.SudocmdShow(&args);
      // A failed show of whatever kind becomes "<gone>", so a test that expects a description sees
      // a failed call as a plain mismatch.
      return res.ok() ? Described(res->Result.Description) : std::string("<gone>");
    },
    [](const freeipa::Client& c, const std::string& name, const std::string& desc) {
      freeipa::SudocmdModArgs args{.Sudocmd = name};
      freeipa::SudocmdModOptionalArgs opt;
      opt.Description = desc;
      return c.SudocmdMod(&args, &opt).status();
    },
    [](const freeipa::Client& c, const std::string& name) {
      freeipa::SudocmdDelArgs args{.Sudocmd = {name}};
      return c.SudocmdDel(&args).status();
    },
};

// The configured "Pagers" and the stored "pagers" differ in case on purpose. Tests reach the
// server through server_name but expect the state to hold name, so this twin is the one that
// exercises the difference.
const Twin kGroup{
    "freeipa_sudo_cmdgroup", "Pagers", "pagers", "viewers",
    [](const freeipa::Client& c, const std::string& name, const char* desc) {
      freeipa::SudocmdgroupAddArgs args{.Cn = name};
      freeipa::SudocmdgroupAddOptionalArgs opt;
      if (desc) opt.Description = desc;
      return c.SudocmdgroupAdd(&args, &opt).status();
    },
    [](const freeipa::Client& c, const std::string& name) {
      freeipa::SudocmdgroupShowArgs args{.Cn = name};
      auto res = c.SudocmdgroupShow(&args);
      return res.ok() ? Described(res->Result.Description) : std::string("<gone>");
    },
    [](const freeipa::Client& c, const std::string& name, const std::string& desc) {
      freeipa::SudocmdgroupModArgs args{.Cn = name};
      freeipa::SudocmdgroupModOptionalArgs opt;
      opt.Description = desc;
      return c.SudocmdgroupMod(&args, &opt).status();
    },
    [](const freeipa::Client& c, const std::string& name) {
      freeipa::SudocmdgroupDelArgs args{.Cn = {name}};
      return c.SudocmdgroupDel(&args).status();
    },
};

// Writes one resource block labelled "x", the label Addr expects. The extra text goes in verbatim
// before the closing brace, so it must be whole lines with their own newline; an empty string
// leaves the description out. Nothing is escaped, so a quote inside the name would break the
// block.
std::string Config(const Twin& t, const std::string& name, const std::string& extra) {
  return std::string("resource \"") + t.type + "\" \"x\" {\n  name = \"" + name + "\"\n" + extra + "}\n";
}

std::string Addr(const Twin& t) { return std::string(t.type) + ".x"; }

// The parameter is a pointer, so both runs share the two constants above, and the name generator
// below can tell them apart by address.
class SudoCmdTwinTest : public SimTest, public ::testing::WithParamInterface<const Twin*> {};

TEST_P(SudoCmdTwinTest, LifecycleUpdateClearReplaceDestroy) {
  const Twin& t = *GetParam();
  const freeipa::Client& admin = *sim->Admin();
  ws->WriteConfig(Config(t, t.name, "  description = \"pager\"\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 0 destroyed."));
  // The id keeps the configured spelling: for the group it is "Pagers", although the server is
  // asked for "pagers" on the next line.
  EXPECT_EQ(ws->Attr(Addr(t), "id"), freeipa::Json(t.name));
  EXPECT_EQ(t.description(admin, t.server_name), "pager");

  // FreeIPA may keep the name in another case: still nothing to do.
  r = Must({"plan", "-detailed-exitcode"});
  // With -detailed-exitcode Terraform exits with 2 instead of 0 when changes are pending, so the
  // exit code carries the answer as well as this text.
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  ws->WriteConfig(Config(t, t.name, "  description = \"a pager\"\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(t.description(admin, t.server_name), "a pager");

  ws->WriteConfig(Config(t, t.name, ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(t.description(admin, t.server_name), "<none>");
  EXPECT_EQ(ws->Attr(Addr(t), "description"), freeipa::Json());

  // The name identifies the object, so a new one cannot be an update in place. The old object must
  // be gone and the id must follow the new name.
  ws->WriteConfig(Config(t, t.other_name, ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_EQ(t.description(admin, t.server_name), "<gone>");
  EXPECT_EQ(ws->Attr(Addr(t), "id"), freeipa::Json(t.other_name));

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_EQ(t.description(admin, t.other_name), "<gone>");
}

// A description already equal on the server leaves FreeIPA nothing to
// change: a warning, and the plan is stored.
TEST_P(SudoCmdTwinTest, NothingToChangeIsAWarning) {
  const Twin& t = *GetParam();
  // Created without a description, so the state holds none when the server is given one below.
  ws->WriteConfig(Config(t, t.name, ""));
  Must({"apply"});
  ASSERT_TRUE(t.set_description(*sim->Admin(), t.server_name, "set aside").ok());

  // Terraform now sees a change from no description to "set aside" and sends it, while the server
  // already holds that value and answers EmptyModlist.
  ws->WriteConfig(Config(t, t.name, "  description = \"set aside\"\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Warning: Client Warning"));
  EXPECT_THAT(r.err, HasSubstr("EmptyModlist (4202)"));
  EXPECT_EQ(ws->Attr(Addr(t), "description"), freeipa::Json("set aside"));
  // Had the warning kept the planned value out of the state, this plan would propose the same
  // change again.
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

TEST_P(SudoCmdTwinTest, ImportThenSamePlanChangesNothing) {
  const Twin& t = *GetParam();
  ASSERT_TRUE(t.add(*sim->Admin(), t.name, "pager").ok());

  ws->WriteConfig(Config(t, t.name, "  description = \"pager\"\n"));
  HostRun r = Must({"import", Addr(t), t.name});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  // The state takes the spelling given to import, "Pagers" for the group, not the server's
  // "pagers".
  EXPECT_EQ(ws->Attr(Addr(t), "name"), freeipa::Json(t.name));
  EXPECT_EQ(ws->Attr(Addr(t), "description"), freeipa::Json("pager"));

  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  HostRun missing = MustFail({"import", std::string(t.type) + ".y", "ghost"});
  EXPECT_THAT(missing.err, Not(HasSubstr("Import successful!")));
}

TEST_P(SudoCmdTwinTest, GoneOnTheServer) {
  const Twin& t = *GetParam();
  ws->WriteConfig(Config(t, t.name, "  description = \"pager\"\n"));
  Must({"apply"});
  ASSERT_TRUE(t.del(*sim->Admin(), t.server_name).ok());

  Must({"refresh"});
  EXPECT_FALSE(ws->InState(Addr(t)));

  // Deleting what is already gone counts as deleted.
  Must({"apply"});
  // The apply has just created the object again, so the state lists it while the server loses it a
  // second time.
  ASSERT_TRUE(t.del(*sim->Admin(), t.server_name).ok());
  // Without -refresh=false the refresh would drop the object from the state first, and the
  // provider's delete would never run against a missing object.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

// The parameters are addresses of constants, which would print as bare pointers; the generator
// gives readable names instead, such as Twins/SudoCmdTwinTest.GoneOnTheServer/CmdGroup.
INSTANTIATE_TEST_SUITE_P(Twins, SudoCmdTwinTest, ::testing::Values(&kCommand, &kGroup),
                         [](const auto& info) { return std::string(info.param == &kCommand ? "Cmd" : "CmdGroup"); });

using SudoCmdGroupDataSourceTest = SimTest;

TEST_F(SudoCmdGroupDataSourceTest, AtPlanAtApplyAndMissing) {
  const freeipa::Client& admin = *sim->Admin();
  ASSERT_TRUE(kGroup.add(admin, "pagers", "pagers").ok());
  // The commands are created before the group takes them as members. The null leaves them without
  // a description, which this test does not look at.
  ASSERT_TRUE(kCommand.add(admin, "/usr/bin/less", nullptr).ok());
  ASSERT_TRUE(kCommand.add(admin, "/bin/more", nullptr).ok());
  freeipa::SudocmdgroupAddMemberArgs args{.Cn = "pagers"};
  freeipa::SudocmdgroupAddMemberOptionalArgs opt;
  opt.Sudocmd = std::vector<std::string>{"/usr/bin/less", "/bin/more"};
  ASSERT_TRUE(admin.SudocmdgroupAddMember(&args, &opt).ok());

  // The first data source has a literal name and can be read while planning. The second takes its
  // name from a resource still to be created, so Terraform puts its read off until the apply has
  // made the group. "Pagers" also checks that a lookup in another case finds "pagers".
  ws->WriteConfig(Config(kGroup, "empty", "") + R"(
data "freeipa_sudo_cmdgroup" "pagers" {
  name = "Pagers"
}

data "freeipa_sudo_cmdgroup" "empty" {
  name = freeipa_sudo_cmdgroup.x.name
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_sudo_cmdgroup.pagers: Read complete"));
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_sudo_cmdgroup.empty: Reading..."));
  EXPECT_EQ(ws->Attr("data.freeipa_sudo_cmdgroup.pagers", "description"), freeipa::Json("pagers"));
  // The members are expected in the order they were added, not sorted: "/bin/more" would otherwise
  // come first.
  EXPECT_EQ(ws->Attr("data.freeipa_sudo_cmdgroup.pagers", "member_sudocmd"),
            freeipa::Json(freeipa::Json::Array{"/usr/bin/less", "/bin/more"}));
  EXPECT_EQ(ws->Attr("data.freeipa_sudo_cmdgroup.empty", "description"), freeipa::Json());
  // A group without members gives null here, not an empty list.
  EXPECT_EQ(ws->Attr("data.freeipa_sudo_cmdgroup.empty", "member_sudocmd"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_sudo_cmdgroup" "ghost" {
  name = "ghost"
}
)");
  // The name is known, so the read already fails at plan. A data source must report a missing
  // object as an error, whereas a resource in the same position just leaves the state.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001)"));
}

}  // namespace
}  // namespace brackenfold::e2e
