// Through the real Terraform CLI: a refused call in the middle of a change
// leaves the server granting no more than the configuration, before or
// after. A rule configured disabled with every category "all" whose
// disabling call is refused is left enabled with no category (it grants
// nothing), and the next apply puts it right. A brackenfold list membership
// whose new member is refused (a typo) has already taken the old one off,
// unless its members deny: then the old one stays until the new one is in.
// A list membership with a list left empty sends no empty list: its
// destroy takes a nested group off admins, and a group's users with no
// external members come and go. Asserted on the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/cli/work_folder.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

// The next `method` is answered with a FreeIPA error; nothing runs.
std::string Refuse(const std::string& method) {
  return R"({"kind": "rpc_body", "method": ")" + method +
         R"(", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", )"
         R"(\"message\": \"refused by the test\", \"data\": {}}}"})";
}

// What a rule grants, as the server shows it.
struct RuleShown {
  bool exists = false;
  bool enabled = false;
  std::string usercategory, hostcategory;
};

// `show` as the sudo rule's and the HBAC rule's show commands answer it.
template <typename Shown>
RuleShown Granted(const Shown& shown) {
  if (!shown.ok()) return {};
  const auto& r = shown->Result;
  return {true, r.Ipaenabledflag.value_or(false), r.Usercategory.value_or(""), r.Hostcategory.value_or("")};
}

RuleShown ShowSudoRule(const e2e::Sim& sim, const std::string& name) {
  freeipa::SudoruleShowArgs args{.Cn = name};
  return Granted(sim.Admin()->SudoruleShow(&args));
}

RuleShown ShowHbacRule(const e2e::Sim& sim, const std::string& name) {
  freeipa::HbacruleShowArgs args{.Cn = name};
  return Granted(sim.Admin()->HbacruleShow(&args));
}

struct RuleRow {
  const Program* program;
  std::string type;     // "freeipa_sudo_rule"
  std::string third;    // the third category attribute
  std::string refused;  // the call that disables or narrows the new rule
  RuleShown (*show)(const e2e::Sim&, const std::string&);
};

// "brackenfold_sudo_rule"
std::string Name(const RuleRow& row) {
  return row.program->name + "_" + row.type.substr(std::string("freeipa_").size());
}

void PrintTo(const RuleRow& row, std::ostream* os) { *os << Name(row); }

class CliAccess : public CliSimTest, public ::testing::WithParamInterface<RuleRow> {};

TEST_P(CliAccess, DisabledRuleNeverGrantsItsCategories) {
  const RuleRow& row = GetParam();
  testkit::ScratchDir scratch("cli-access-" + Name(row));
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, *row.program);
  folder.Configure("resource \"" + row.type + "\" \"r\" {\n  name = \"closed\"\n  enabled = false\n" +
                   "  usercategory = \"all\"\n  hostcategory = \"all\"\n  " + row.third + " = \"all\"\n}\n");

  sim_->Fault(Refuse(row.refused));
  testkit::HostRun refused = folder.Run({"apply", "-auto-approve"});
  EXPECT_NE(refused.code, 0) << refused.Text();
  EXPECT_NE(refused.err.find("InternalError (903)"), std::string::npos) << refused.err;
  const RuleShown between = row.show(*sim_, "closed");
  EXPECT_TRUE(between.exists);
  EXPECT_FALSE(between.enabled && (!between.usercategory.empty() || !between.hostcategory.empty()))
      << "enabled with usercategory \"" << between.usercategory << "\", hostcategory \"" << between.hostcategory
      << "\"";

  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  const RuleShown after = row.show(*sim_, "closed");
  EXPECT_FALSE(after.enabled);
  EXPECT_EQ(after.usercategory, "all");
  EXPECT_EQ(after.hostcategory, "all");
  testkit::HostRun plan = folder.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

// brackenfold adds the rule, disables it, then sends the categories;
// quillmoss disables it and sends them in one modify after the add.
INSTANTIATE_TEST_SUITE_P(
    Rules, CliAccess,
    ::testing::Values(RuleRow{&Brackenfold(), "freeipa_sudo_rule", "commandcategory", "sudorule_disable", ShowSudoRule},
                      RuleRow{&Brackenfold(), "freeipa_hbac_policy", "servicecategory", "hbacrule_disable",
                              ShowHbacRule},
                      RuleRow{&Quillmoss(), "freeipa_sudo_rule", "commandcategory", "sudorule_mod", ShowSudoRule},
                      RuleRow{&Quillmoss(), "freeipa_hbac_policy", "servicecategory", "hbacrule_mod", ShowHbacRule}),
    [](const ::testing::TestParamInfo<RuleRow>& info) { return Name(info.param); });

using CliAccessMembers = CliSimTest;

// Terraform's diagnostics as one line: it wraps them at word breaks.
std::string Flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
  }
  return out;
}

// Memberships whose update changes access, in shared applies:
// - users = ["alice"] changed to ["bobb"], a name FreeIPA refuses: alice is
//   off the group when the apply fails, and the corrected name applies;
// - an "ALL but su" rule whose denial moves from /bin/su to the command
//   group that holds it, first misspelt, then interrupted: /bin/su stays
//   denied until the group's denial is in;
// - the only user of admins replaced by another, which FreeIPA refuses to
//   take off first: the apply succeeds.
TEST_F(CliAccessMembers, ReplacedMembersNeverWidenAccess) {
  const auto admin = sim_->Admin();
  for (const char* login : {"alice", "bob"}) {
    freeipa::UserAddArgs user{.Givenname = "A", .Sn = "B"};
    freeipa::UserAddOptionalArgs uid{.UID = login};
    ASSERT_TRUE(admin->UserAdd(&user, &uid).ok());
  }
  freeipa::GroupAddArgs group{.Cn = "devs"};
  ASSERT_TRUE(admin->GroupAdd(&group).ok());
  freeipa::SudocmdAddArgs su{.Sudocmd = "/bin/su"};
  ASSERT_TRUE(admin->SudocmdAdd(&su).ok());
  freeipa::SudocmdgroupAddArgs su_cmds{.Cn = "su_cmds"};
  ASSERT_TRUE(admin->SudocmdgroupAdd(&su_cmds).ok());
  freeipa::SudocmdgroupAddMemberArgs holds{.Cn = "su_cmds"};
  freeipa::SudocmdgroupAddMemberOptionalArgs su_in{.Sudocmd = std::vector<std::string>{"/bin/su"}};
  ASSERT_TRUE(admin->SudocmdgroupAddMember(&holds, &su_in).ok());
  freeipa::SudoruleAddArgs rule{.Cn = "all_but_su"};
  freeipa::SudoruleAddOptionalArgs everyone{.Usercategory = "all", .Hostcategory = "all", .Cmdcategory = "all"};
  ASSERT_TRUE(admin->SudoruleAdd(&rule, &everyone).ok());

  auto members = [&](const std::string& name) {
    freeipa::GroupShowArgs args{.Cn = name};
    auto shown = admin->GroupShow(&args);
    return shown.ok() ? shown->Result.MemberUser.value_or({}) : std::vector<std::string>{"(no group)"};
  };
  // What all_but_su denies: its commands, then its command groups.
  using Denied = std::pair<std::vector<std::string>, std::vector<std::string>>;
  auto denied = [&]() -> Denied {
    freeipa::SudoruleShowArgs args{.Cn = "all_but_su"};
    auto shown = admin->SudoruleShow(&args);
    if (!shown.ok()) return {{"(no rule)"}, {}};
    return {shown->Result.MemberdenycmdSudocmd.value_or({}), shown->Result.MemberdenycmdSudocmdgroup.value_or({})};
  };
  auto configure = [](WorkFolder& folder, const std::string& user, const std::string& denial,
                      const std::string& admins) {
    folder.Configure("resource \"freeipa_user_group_membership\" \"m\" {\n  name = \"devs\"\n"
                     "  identifier = \"team\"\n  users = [\"" + user + "\"]\n}\n"
                     "resource \"freeipa_sudo_rule_denycmd_membership\" \"no_su\" {\n  name = \"all_but_su\"\n"
                     "  identifier = \"su\"\n  " + denial + "\n}\n"
                     "resource \"freeipa_user_group_membership\" \"admins\" {\n  name = \"admins\"\n"
                     "  identifier = \"admins\"\n  users = [\"" + admins + "\"]\n}\n");
  };

  testkit::ScratchDir scratch("cli-access-members");
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, Brackenfold());
  configure(folder, "alice", "sudocmds = [\"/bin/su\"]", "admin");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  // The misspelt group, first interrupted by Ctrl-C while the first of the
  // denial's two calls is held: FreeIPA finishes it, and the other is never
  // sent. Then applied in full: FreeIPA refuses the group.
  configure(folder, "bobb", "sudocmd_groups = [\"su_cmdz\"]", "admin");
  for (const char* method : {"sudorule_add_deny_command", "sudorule_remove_deny_command"}) {
    sim_->Fault(std::string(R"({"kind": "delay", "delay_ms": 60000, "method": ")") + method + "\"}");
  }
  sim_->ClearLog();
  testkit::HostRun stopped = folder.Run({"apply", "-auto-approve"}, [&] {
    return !sim_->Requests("sudorule_add_deny_command").empty() ||
           !sim_->Requests("sudorule_remove_deny_command").empty();
  });
  sim_->Post("/_sim/fault/clear");
  EXPECT_NE(stopped.code, 0) << stopped.Text();
  EXPECT_NE(Flat(stopped.err).find("request cancelled"), std::string::npos) << stopped.Text();
  EXPECT_NE(Flat(stopped.err).find("[/bin/su] not removed from all_but_su"), std::string::npos) << stopped.err;
  sim_->WaitUntilAnswered();
  EXPECT_EQ(denied(), (Denied{{"/bin/su"}, {}}));

  testkit::HostRun typo = folder.Run({"apply", "-auto-approve"});
  EXPECT_NE(typo.code, 0) << typo.Text();
  EXPECT_EQ(members("devs"), std::vector<std::string>{});
  EXPECT_EQ(denied(), (Denied{{"/bin/su"}, {}}));
  EXPECT_NE(Flat(typo.err).find("[/bin/su] not removed from all_but_su"), std::string::npos) << typo.err;

  configure(folder, "bob", "sudocmd_groups = [\"su_cmds\"]", "alice");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  EXPECT_EQ(members("devs"), std::vector<std::string>{"bob"});
  EXPECT_EQ(denied(), (Denied{{}, {"su_cmds"}}));
  EXPECT_EQ(members("admins"), std::vector<std::string>{"alice"});
  testkit::HostRun plan = folder.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

// List memberships with a list left empty beside one that names members,
// one folder each: nested groups of admins and ipaservers with `users = []`
// and `hosts = []`, whose destroy FreeIPA refuses when the empty list is
// sent (a protected group's removal check); and a group's users with
// `external_members = []`, whose create and destroy FreeIPA fails after
// changing the users when it is sent (the external-member checks).
TEST_F(CliAccessMembers, ListsLeftEmptyAreNotSent) {
  const auto admin = sim_->Admin();
  freeipa::UserAddArgs user{.Givenname = "A", .Sn = "B"};
  freeipa::UserAddOptionalArgs uid{.UID = "alice"};
  ASSERT_TRUE(admin->UserAdd(&user, &uid).ok());
  for (const char* cn : {"helpdesk", "devs"}) {
    freeipa::GroupAddArgs group{.Cn = cn};
    ASSERT_TRUE(admin->GroupAdd(&group).ok());
  }
  freeipa::HostAddArgs host{.Fqdn = "ipa1.example.test"};
  freeipa::HostAddOptionalArgs force{.Force = true};
  ASSERT_TRUE(admin->HostAdd(&host, &force).ok());
  for (const char* cn : {"ipaservers", "web"}) {
    freeipa::HostgroupAddArgs group{.Cn = cn};
    ASSERT_TRUE(admin->HostgroupAdd(&group).ok());
  }
  freeipa::HostgroupAddMemberArgs servers{.Cn = "ipaservers"};
  freeipa::HostgroupAddMemberOptionalArgs ipa1{.Host = std::vector<std::string>{"ipa1.example.test"}};
  ASSERT_TRUE(admin->HostgroupAddMember(&servers, &ipa1).ok());
  using Held = std::pair<std::vector<std::string>, std::vector<std::string>>;
  auto group = [&](const std::string& cn) -> Held {
    freeipa::GroupShowArgs args{.Cn = cn};
    auto shown = admin->GroupShow(&args);
    if (!shown.ok()) return {{"(no group)"}, {}};
    return {shown->Result.MemberUser.value_or({}), shown->Result.MemberGroup.value_or({})};
  };
  auto hostgroup = [&](const std::string& cn) -> Held {
    freeipa::HostgroupShowArgs args{.Cn = cn};
    auto shown = admin->HostgroupShow(&args);
    if (!shown.ok()) return {{"(no host group)"}, {}};
    return {shown->Result.MemberHost.value_or({}), shown->Result.MemberHostgroup.value_or({})};
  };

  {
    testkit::ScratchDir scratch("cli-access-empty-lists-protected");
    TerraformCli cli(terraform_, scratch, *sim_);
    WorkFolder folder(cli, scratch, Brackenfold());
    folder.Configure(
        "resource \"freeipa_user_group_membership\" \"admins\" {\n  name = \"admins\"\n"
        "  identifier = \"nested\"\n  users = []\n  groups = [\"helpdesk\"]\n}\n"
        "resource \"freeipa_host_hostgroup_membership\" \"servers\" {\n  name = \"ipaservers\"\n"
        "  identifier = \"nested\"\n  hosts = []\n  hostgroups = [\"web\"]\n}\n");
    ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
    EXPECT_EQ(group("admins"), (Held{{"admin"}, {"helpdesk"}}));
    EXPECT_EQ(hostgroup("ipaservers"), (Held{{"ipa1.example.test"}, {"web"}}));
    testkit::HostRun plan = folder.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << plan.Text();
    EXPECT_TRUE(folder.Must({"destroy", "-auto-approve"}));
    EXPECT_EQ(group("admins"), (Held{{"admin"}, {}}));
    EXPECT_EQ(hostgroup("ipaservers"), (Held{{"ipa1.example.test"}, {}}));
  }
  {
    testkit::ScratchDir scratch("cli-access-empty-lists-external");
    TerraformCli cli(terraform_, scratch, *sim_);
    WorkFolder folder(cli, scratch, Brackenfold());
    folder.Configure(
        "resource \"freeipa_user_group_membership\" \"devs\" {\n  name = \"devs\"\n"
        "  identifier = \"people\"\n  users = [\"alice\"]\n  external_members = []\n}\n");
    EXPECT_TRUE(folder.Must({"apply", "-auto-approve"}));
    EXPECT_EQ(group("devs"), (Held{{"alice"}, {}}));
    testkit::HostRun plan = folder.Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << plan.Text();
    EXPECT_TRUE(folder.Must({"destroy", "-auto-approve"}));
    EXPECT_EQ(group("devs"), (Held{{}, {}}));
  }
  // No keyword carried a list without names.
  for (const auto& request : sim_->Requests()) {
    const auto keywords = request.as_object().at("params").as_array().at(1).Dump();
    EXPECT_EQ(keywords->find("[]"), std::string::npos) << *request.Dump();
  }
}

}  // namespace
}  // namespace cli
