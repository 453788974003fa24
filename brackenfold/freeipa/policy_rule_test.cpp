/*
 * Runs the sudo rule and HBAC policy resources, and the sudo rule data source, against a simulated
 * FreeIPA server. Tests hand the state one step returns to the next, then check the resulting
 * state and diagnostics, the commands the server logged, or the rule it holds. Both resources come
 * from one template, so a case tried on either exercises shared code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brackenfold/freeipa/hbac_policy.h"
#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/sudo_rule.h"

namespace brackenfold::hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Names the logged commands in the order they were sent, so a test can compare the whole sequence.
// Pings are left out, since they are no part of what a rule does.
std::vector<std::string> Methods(const e2e::Sim& sim) {
  std::vector<std::string> out;
  for (const auto& r : sim.Requests()) {
    const auto& m = r.as_object().at("method").as_string();
    if (m != "ping") out.push_back(m);
  }
  return out;
}

class PolicyRuleTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sudo_ = std::make_unique<ResourceDriver>(NewSudoRuleResource(), admin());
    hbac_ = std::make_unique<ResourceDriver>(NewHbacPolicyResource(), admin());
  }
  std::unique_ptr<ResourceDriver> sudo_;
  std::unique_ptr<ResourceDriver> hbac_;
};

TEST_F(PolicyRuleTest, EnabledGoesThroughItsOwnCommandsWhatNarrowsFirst) {
  Outcome created = sudo_->Create({{"name", S("ops")}, {"enabled", B(true)}, {"usercategory", S("all")}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  EXPECT_EQ(created.Text("id"), "\"ops\"");
  EXPECT_EQ(sim().LastOptions("sudorule_add").as_object().at("ipaenabledflag"), freeipa::Json(true));

  // Only the flag: no modify goes out.
  sim().ClearLog();
  // No category or text differs between plan and state, so both of Update's modify steps find
  // nothing to send.
  Outcome disabled = sudo_->Update(created.state.with_attribute("enabled", B(false)), created.state);
  ASSERT_FALSE(disabled.diags.has_error()) << testing::PrintToString(disabled.Lines());
  EXPECT_THAT(Methods(sim()), ElementsAre("sudorule_disable"));

  // The flag and a removed category: the modify that clears the category
  // first, never carrying the flag, then the enable.
  sim().ClearLog();
  auto plan = disabled.state.with_attribute("enabled", B(true))
                  .with_attribute("usercategory", tf::Value::Null(tf::Type::String()));
  // Going from "all" to null counts as taking away, so the narrowing modify sends it; the second
  // modify then finds the plan already held and sends nothing, which leaves one modify in the log.
  Outcome both = sudo_->Update(plan, disabled.state);
  ASSERT_FALSE(both.diags.has_error()) << testing::PrintToString(both.Lines());
  EXPECT_THAT(Methods(sim()), ElementsAre("sudorule_mod", "sudorule_enable"));
  const freeipa::Json sent = sim().LastOptions("sudorule_mod");
  EXPECT_EQ(sent.as_object().at("usercategory"), freeipa::Json(""));
  EXPECT_EQ(sent.as_object().count("ipaenabledflag"), 0u);
  EXPECT_EQ(both.Text("usercategory"), "<null>");
}

// FreeIPA enables every rule it adds: one configured disabled goes in with
// no category, and takes its categories once disabled.
TEST_F(PolicyRuleTest, ADisabledRuleTakesItsCategoriesOnceDisabled) {
  Outcome created = hbac_->Create({{"name", S("ssh")}, {"enabled", B(false)}, {"usercategory", S("all")}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  // The show comes from AddIfAbsent, which looks for the rule before adding it. The final modify
  // has a category to send because the held model was stripped of it for the add.
  EXPECT_THAT(Methods(sim()), ElementsAre("hbacrule_show", "hbacrule_add", "hbacrule_disable", "hbacrule_mod"));
  EXPECT_EQ(sim().LastOptions("hbacrule_add").as_object().count("usercategory"), 0u);
  EXPECT_EQ(sim().LastOptions("hbacrule_mod").as_object().at("usercategory"), freeipa::Json("all"));
  EXPECT_EQ(created.Text("usercategory"), "\"all\"");
}

TEST_F(PolicyRuleTest, AFailedEnableLeavesWhatWentThroughInTheState) {
  Outcome created = hbac_->Create({{"name", S("ssh")}, {"enabled", B(false)}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  sim().Fault(R"({"kind": "rpc_status", "status": 500, "method": "hbacrule_enable"})");
  sim().ClearLog();
  auto plan = created.state.with_attribute("enabled", B(true)).with_attribute("description", S("shell"));
  Outcome updated = hbac_->Update(plan, created.state);
  // One error only: the narrowing half succeeded, so Update adds no note about unsent changes.
  EXPECT_THAT(updated.Lines(), ElementsAre(HasSubstr("Error enabling freeipa hbac policy: ")));
  // A description is no category, so it waits for the second modify, which still runs before the
  // enable. The held model takes it there but keeps its own flag, and that model is what the state
  // gets.
  EXPECT_EQ(updated.Text("description"), "\"shell\"");
  EXPECT_EQ(updated.Text("enabled"), "false");
  EXPECT_THAT(Methods(sim()), ElementsAre("hbacrule_mod", "hbacrule_enable"));
}

TEST_F(PolicyRuleTest, RemovedDescriptionAndOrderAreClearedOnTheServer) {
  Outcome created = sudo_->Create({{"name", S("ops")}, {"enabled", B(true)}, {"description", S("d")},
                                   {"order", tf::Value::NumberVal(5)}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  auto plan = created.state.with_attribute("description", tf::Value::Null(tf::Type::String()))
                  .with_attribute("order", tf::Value::Null(tf::Type::Number()));
  Outcome cleared = sudo_->Update(plan, created.state);
  ASSERT_FALSE(cleared.diags.has_error()) << testing::PrintToString(cleared.Lines());
  // The server is asked directly, because a successful update stores the plan, whose nulls would
  // show in the state even if the server had kept the values.
  freeipa::SudoruleShowArgs args{.Cn = "ops"};
  auto shown = admin()->SudoruleShow(&args);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_FALSE(shown->Result.Description);
  EXPECT_FALSE(shown->Result.Sudoorder);
}

TEST_F(PolicyRuleTest, TheReadAfterAnImportNamesTheRule) {
  ASSERT_FALSE(hbac_->Create({{"name", S("ssh")}, {"enabled", B(true)}, {"usercategory", S("all")}})
                   .diags.has_error());
  // Disabled through the client, so the server's flag differs from the true the rule was created
  // with; only a read that takes the server's value gives false.
  freeipa::HbacruleDisableArgs disable{.Cn = "ssh"};
  freeipa::HbacruleDisableOptionalArgs none;
  ASSERT_TRUE(admin()->HbacruleDisable(&disable, &none).ok());
  Outcome read = hbac_->Read(hbac_->Import("ssh").state);
  ASSERT_FALSE(read.diags.has_error()) << testing::PrintToString(read.Lines());
  EXPECT_EQ(read.Text("name"), "\"ssh\"");
  EXPECT_EQ(read.Text("enabled"), "false");
  EXPECT_EQ(read.Text("usercategory"), "<null>");  // the refresh rule: not asked for

  // With the simulator reset the rule is gone: the read drops it from the state and reports no
  // error.
  sim().Post("/_sim/reset");
  Outcome gone = hbac_->Read(read.state);
  EXPECT_FALSE(gone.diags.has_error());
  EXPECT_TRUE(gone.state.is_null());
}

TEST_F(PolicyRuleTest, DataSourceShowsCategoriesAndMembers) {
  ASSERT_FALSE(sudo_->Create({{"name", S("ops")}, {"enabled", B(true)}, {"hostcategory", S("all")},
                              {"order", tf::Value::NumberVal(3)}})
                   .diags.has_error());
  freeipa::SudoruleAddUserArgs args{.Cn = "ops"};
  freeipa::SudoruleAddUserOptionalArgs opt{.User = Texts{"admin"}};
  ASSERT_TRUE(admin()->SudoruleAddUser(&args, &opt).ok());

  DataSourceDriver source(NewSudoRuleDataSource(), admin());
  Outcome read = source.Read({{"name", S("ops")}});
  ASSERT_FALSE(read.diags.has_error()) << testing::PrintToString(read.Lines());
  EXPECT_EQ(read.Text("id"), "\"ops\"");
  EXPECT_EQ(read.Text("hostcategory"), "\"all\"");
  EXPECT_EQ(read.Text("order"), "3");
  EXPECT_EQ(read.Text("member_user"), "[\"admin\"]");
  EXPECT_EQ(read.Text("member_host"), "<null>");

  // A missing rule is an error here, unlike in the resource's read, which just forgets it.
  Outcome missing = source.Read({{"name", S("nope")}});
  EXPECT_THAT(missing.Lines(), ElementsAre(HasSubstr("Client Error")));
}

}  // namespace
}  // namespace brackenfold::hosttest
