#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmoss/tests/legacy_driver.h"

namespace quillmoss::legacyipa::testing {
namespace {

TEST(SudoRuleOptionID, Parses) {
  struct Case {
    std::string id;
    std::string rule, code, option;
  };
  for (const Case& c : std::vector<Case>{
           {"r/sro/!authenticate", "r", "sro", "!authenticate"},
           // The option keeps every further "/".
           {"r/sro/env_keep+=/usr/bin", "r", "sro", "env_keep+=/usr/bin"},
           {"r/sro/", "r", "sro", ""},
           // A rule named with "/" or "%" is escaped.
           {"a%2Fb%25c/sro/x", "a/b%c", "sro", "x"},
       }) {
    auto id = parseSudoRuleOptionID(c.id);
    ASSERT_TRUE(id.ok()) << c.id;
    EXPECT_EQ(id->parent, c.rule) << c.id;
    EXPECT_EQ(id->kind, c.code) << c.id;
    EXPECT_EQ(id->member, c.option) << c.id;
  }
  auto bad = parseSudoRuleOptionID("r/sro");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().ToString(), "Unable to determine sudo rule option ID r/sro");
}

using SudoRuleOptionTest = SimTest;

// A rule whose name holds "/" gets an identifier that reads back as the
// same rule, so the read finds the option and the delete removes it.
TEST_F(SudoRuleOptionTest, RuleNameWithSlashRoundTrips) {
  LegacyDriver driver;
  ASSERT_FALSE(driver.Configure(Block()).has_error());
  Step rule = driver.Apply("freeipa_sudo_rule", tf::Value::Null(driver.TypeOf("freeipa_sudo_rule")),
                           {{"name", S("ops/db")}});
  ASSERT_FALSE(rule.diags.has_error());
  Step option = driver.Apply("freeipa_sudo_rule_option", tf::Value::Null(driver.TypeOf("freeipa_sudo_rule_option")),
                             {{"name", S("ops/db")}, {"option", S("!authenticate")}});
  ASSERT_FALSE(option.diags.has_error());
  EXPECT_EQ(option.state.attribute("id")->as_string(), "ops%2Fdb/sro/!authenticate");
  EXPECT_EQ(LastOptions("sudorule_show").as_object().at("cn"), freeipa::Json("ops/db"));

  // The destroy runs in a process of its own, as under Terraform.
  LegacyDriver later;
  ASSERT_FALSE(later.Configure(Block()).has_error());
  Step destroyed = later.Destroy("freeipa_sudo_rule_option", option.state);
  ASSERT_FALSE(destroyed.diags.has_error());
  EXPECT_EQ(LastOptions("sudorule_remove_option").as_object().at("cn"), freeipa::Json("ops/db"));
  EXPECT_EQ(LastOptions("sudorule_remove_option").as_object().at("ipasudoopt"), freeipa::Json("!authenticate"));
}

}  // namespace
}  // namespace quillmoss::legacyipa::testing
