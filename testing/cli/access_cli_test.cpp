// Through the real Terraform CLI: a refused call in the middle of a change
// leaves the server granting no more than the configuration, before or
// after. A rule configured disabled with every category "all" whose
// disabling call is refused is left enabled with no category (it grants
// nothing), and the next apply puts it right. A brackenfold list membership
// whose new member is refused (a typo) has already taken the old one off.
// Asserted on the simulator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

// users = ["alice"] changed to ["bobb"], a name FreeIPA refuses: alice is
// off the group when the apply fails, and the corrected name applies.
TEST_F(CliAccessMembers, RemovedMemberLeavesWhileTheNewOneIsRefused) {
  const auto admin = sim_->Admin();
  for (const char* login : {"alice", "bob"}) {
    freeipa::UserAddArgs user{.Givenname = "A", .Sn = "B"};
    freeipa::UserAddOptionalArgs uid{.UID = login};
    ASSERT_TRUE(admin->UserAdd(&user, &uid).ok());
  }
  freeipa::GroupAddArgs group{.Cn = "devs"};
  ASSERT_TRUE(admin->GroupAdd(&group).ok());
  auto members = [&] {
    freeipa::GroupShowArgs args{.Cn = "devs"};
    auto shown = admin->GroupShow(&args);
    return shown.ok() ? shown->Result.MemberUser.value_or({}) : std::vector<std::string>{"(no group)"};
  };
  auto configure = [](WorkFolder& folder, const std::string& user) {
    folder.Configure("resource \"freeipa_user_group_membership\" \"m\" {\n  name = \"devs\"\n"
                     "  identifier = \"team\"\n  users = [\"" + user + "\"]\n}\n");
  };

  testkit::ScratchDir scratch("cli-access-members");
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, Brackenfold());
  configure(folder, "alice");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  configure(folder, "bobb");
  testkit::HostRun typo = folder.Run({"apply", "-auto-approve"});
  EXPECT_NE(typo.code, 0) << typo.Text();
  EXPECT_EQ(members(), std::vector<std::string>{});
  configure(folder, "bob");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  EXPECT_EQ(members(), std::vector<std::string>{"bob"});
  testkit::HostRun plan = folder.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

}  // namespace
}  // namespace cli
