// freeipa_sudo_rule_option end to end.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows one sudo option on a rule through apply, import and destroy, comparing Terraform's plans
// and state with the options the server lists for the rule. The tests also add and remove options
// through the admin client, to play another tool at work. Options returns an empty list both for a
// rule without options and for a failed lookup, but the latter also records a test failure.
std::vector<std::string> Options(const Sim& sim, const std::string& rule) {
  freeipa::SudoruleShowArgs args{.Cn = rule};
  auto shown = sim.Admin()->SudoruleShow(&args, nullptr);
  EXPECT_TRUE(shown.ok()) << shown.status().ToString();
  return shown.ok() ? shown->Result.Ipasudoopt.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
}

// The option takes its name from the rule resource, which makes Terraform create the rule first
// and destroy it last.
constexpr char kConfig[] = R"(
resource "freeipa_sudo_rule" "r" {
  name = "ops"
}
resource "freeipa_sudo_rule_option" "o" {
  name   = freeipa_sudo_rule.r.name
  option = "env_keep+=/opt/bin"
}
)";

using SudoRuleOptionTest = SimTest;

TEST_F(SudoRuleOptionTest, AddImportRemovedOnServerDestroy) {
  ws->WriteConfig(kConfig);
  Must({"apply"});
  EXPECT_THAT(Options(*sim, "ops"), ElementsAre("env_keep+=/opt/bin"));
  // The identifier is the rule, "/sro/" and the option. The option may itself hold slashes, as
  // "/opt/bin" does here, so the identifier cannot be split at every slash.
  EXPECT_EQ(ws->Attr("freeipa_sudo_rule_option.o", "id"), freeipa::Json("ops/sro/env_keep+=/opt/bin"));
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // Removed on the server: the plan adds it again.
  freeipa::SudoruleRemoveOptionArgs remove{.Cn = "ops", .Ipasudoopt = "env_keep+=/opt/bin"};
  ASSERT_TRUE(sim->Admin()->SudoruleRemoveOption(&remove, nullptr).ok());
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add"));
  Must({"apply"});
  EXPECT_THAT(Options(*sim, "ops"), ElementsAre("env_keep+=/opt/bin"));

  // An option another tool put there, imported: no replacement afterwards.
  freeipa::SudoruleAddOptionArgs add{.Cn = "ops", .Ipasudoopt = "!authenticate"};
  ASSERT_TRUE(sim->Admin()->SudoruleAddOption(&add, nullptr).ok());
  // Appended to kConfig so that the rule and its first option stay configured; without them the
  // next plan would want to destroy both.
  ws->WriteConfig(std::string(kConfig) + R"(
resource "freeipa_sudo_rule_option" "imported" {
  name   = "ops"
  option = "!authenticate"
}
)");
  Must({"import", "freeipa_sudo_rule_option.imported", "ops/sro/!authenticate"});
  EXPECT_EQ(ws->Attr("freeipa_sudo_rule_option.imported", "option"), freeipa::Json("!authenticate"));
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  Must({"destroy"});
  // Asked directly, because Options would record a failure for the missing rule that is expected
  // here.
  freeipa::SudoruleShowArgs show{.Cn = "ops"};
  EXPECT_THAT(sim->Admin()->SudoruleShow(&show, nullptr).status().ToString(), HasSubstr("NotFound"));
  EXPECT_FALSE(ws->InState("freeipa_sudo_rule_option.o"));
}

TEST_F(SudoRuleOptionTest, DestroyOfGoneOptionAndRefusedAdd) {
  ws->WriteConfig(kConfig);
  Must({"apply"});
  freeipa::SudoruleRemoveOptionArgs remove{.Cn = "ops", .Ipasudoopt = "env_keep+=/opt/bin"};
  // Only the option goes; the rule stays on the server, so the destroy still has a rule to delete.
  ASSERT_TRUE(sim->Admin()->SudoruleRemoveOption(&remove, nullptr).ok());
  // Without a refresh the delete meets an option already gone: that is done.
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState("freeipa_sudo_rule_option.o"));

  // The rule does not exist: the add fails and nothing is recorded.
  ws->WriteConfig(R"(
resource "freeipa_sudo_rule_option" "o" {
  name   = "nope"
  option = "!authenticate"
}
)");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Error creating freeipa sudo rule option: NotFound (4001)"));
  EXPECT_FALSE(ws->InState("freeipa_sudo_rule_option.o"));
}

}  // namespace
}  // namespace quillmoss::e2e
