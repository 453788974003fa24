// The HBAC policy and the sudo rule in-process: what each step sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmoss/tests/legacy_driver.h"

namespace quillmoss::legacyipa::testing {
namespace {

using ::testing::ElementsAre;
using Attrs = std::map<std::string, tf::Value>;

// One row of the parameter table: the resource type handed to the driver and the stem of its
// FreeIPA commands. Cmd() joins the stem to a verb, so "hbacrule" and "show" give "hbacrule_show".
struct Twin {
  const char* type;
  const char* command;  // "hbacrule" or "sudorule"
};

// Joins the summaries one per line for an assertion's message; with no diagnostics the text is
// empty.
std::string Summaries(const tf::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += d.summary + "\n";
  return out;
}

// Runs the same steps against both rule types, since both are expected to send the same commands
// apart from the stem.
class PolicyRuleTest : public SimTest, public ::testing::WithParamInterface<Twin> {
 protected:
  // An ASSERT that fails inside a called function returns from that function alone. The wrapper
  // stops this one too, so the driver is not configured on top of a base set-up that failed.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimTest::SetUp());
    ASSERT_FALSE(driver_.Configure(Block()).has_error());
  }
  std::string Cmd(const char* verb) const { return std::string(GetParam().command) + "_" + verb; }
  // Applies over a null state of the resource's own type, which is what makes the step a create
  // rather than an update.
  Step Create(const Attrs& config) {
    return driver_.Apply(GetParam().type, tf::Value::Null(driver_.TypeOf(GetParam().type)), config);
  }

  LegacyDriver driver_;
};

// FreeIPA enables every rule it adds: one configured disabled goes in with
// no category, and takes its categories in the modify that disables it.
TEST_P(PolicyRuleTest, DisabledRuleTakesItsCategoriesInTheModifyThatDisablesIt) {
  Step created = Create({{"name", S("ops")}, {"enabled", B(false)}, {"usercategory", S("all")}});
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  // The first show is the lookup handed to AddIfAbsent, the modify is the one that disables the
  // rule, and the last show is the read that closes a create.
  EXPECT_THAT(Methods(), ElementsAre(Cmd("show"), Cmd("add"), Cmd("mod"), Cmd("show")));
  EXPECT_FALSE(LastOptions(Cmd("add")).as_object().contains("usercategory"));
  const freeipa::Json modified = LastOptions(Cmd("mod"));
  EXPECT_EQ(modified.as_object().at("usercategory"), freeipa::Json("all"));
  EXPECT_EQ(modified.as_object().at("ipaenabledflag"), freeipa::Json(false));

  // Drops the first rule's calls, so that the exact list below covers the second create alone.
  ClearLog();
  // With "enabled" left out the rule counts as enabled: the add carries the flag as true and no
  // modify follows.
  Create({{"name", S("dev")}});
  EXPECT_THAT(Methods(), ElementsAre(Cmd("show"), Cmd("add"), Cmd("show")));
  EXPECT_EQ(LastOptions(Cmd("add")).as_object().at("ipaenabledflag"), freeipa::Json(true));
}

TEST_P(PolicyRuleTest, UpdateSendsChangesAndClearsWhatWasRemoved) {
  Step created = Create({{"name", S("ops")}, {"description", S("Ops")}, {"hostcategory", S("all")}});
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);

  ClearLog();
  // The new configuration drops "description" and "hostcategory" and turns "enabled" from true to
  // false, so one modify has to carry two clearings and one changed value.
  Step updated = driver_.Apply(GetParam().type, created.state, {{"name", S("ops")}, {"enabled", B(false)}});
  ASSERT_FALSE(updated.diags.has_error()) << Summaries(updated.diags);
  const freeipa::Json options = LastOptions(Cmd("mod"));
  const auto& sent = options.as_object();
  EXPECT_EQ(sent.at("ipaenabledflag"), freeipa::Json(false));
  // A removed text is no longer set, so the update sends the zero of its type, which for a text is
  // "".
  EXPECT_EQ(sent.at("description"), freeipa::Json(""));
  EXPECT_EQ(sent.at("hostcategory"), freeipa::Json(""));
  // "usercategory" was in neither configuration. It has no change, and sending it anyway would
  // clear a value this resource did not set.
  EXPECT_FALSE(sent.contains("usercategory"));

  // Nothing changed: no modify, only the read.
  ClearLog();
  driver_.Apply(GetParam().type, updated.state, {{"name", S("ops")}, {"enabled", B(false)}});
  EXPECT_THAT(Methods(), ElementsAre(Cmd("show")));
}

TEST_P(PolicyRuleTest, ImportFillsTheNameAndDeleteOfAGoneRuleSucceeds) {
  Step created = Create({{"name", S("Ops Rule")}});
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);

  Step imported = driver_.Import(GetParam().type, "Ops Rule");
  ASSERT_FALSE(imported.diags.has_error()) << Summaries(imported.diags);
  // The import knows just the identifier; the read copies it into "name", without which the next
  // plan would replace the rule.
  EXPECT_EQ(*imported.state.attribute("name"), S("Ops Rule"));

  Step destroyed = driver_.Destroy(GetParam().type, imported.state);
  ASSERT_FALSE(destroyed.diags.has_error()) << Summaries(destroyed.diags);
  // Destroys from the same state a second time on purpose. The rule is gone by now, and the delete
  // has to take the server's not-found answer as success.
  destroyed = driver_.Destroy(GetParam().type, imported.state);
  EXPECT_FALSE(destroyed.diags.has_error()) << Summaries(destroyed.diags);

  // A read that finds no rule empties the identifier, which comes back as a null state and not as
  // an error.
  Step gone = driver_.Read(GetParam().type, imported.state);
  EXPECT_FALSE(gone.diags.has_error());
  EXPECT_TRUE(gone.state.is_null());
}

// The messages name the rule as the other types name theirs, with no
// article after "freeipa".
TEST_P(PolicyRuleTest, MessagesNameTheRuleWithoutAnArticle) {
  Step created = Create({{"name", S("ops")}});
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  // Looks through the lines the driver gathered from the create and its closing read; the line
  // itself is printed when one fails.
  for (const std::string& line : driver_.Lines()) EXPECT_EQ(line.find("freeipa the "), std::string::npos) << line;
}

// The generator names the runs after the command stem instead of a number, so a failure reads as
// ".../hbacrule" or ".../sudorule".
INSTANTIATE_TEST_SUITE_P(Twins, PolicyRuleTest,
                         ::testing::Values(Twin{"freeipa_hbac_policy", "hbacrule"},
                                           Twin{"freeipa_sudo_rule", "sudorule"}),
                         [](const auto& info) { return std::string(info.param.command); });

// The order is the sudo rule's own; 0 is a valid order and is sent.
using SudoRuleTest = SimTest;

TEST_F(SudoRuleTest, OrderIsSent) {
  // SudoRuleTest is SimTest under another name and has no driver of its own, so the test makes and
  // configures one.
  LegacyDriver driver;
  ASSERT_FALSE(driver.Configure(Block()).has_error());
  Step created = driver.Apply("freeipa_sudo_rule", tf::Value::Null(driver.TypeOf("freeipa_sudo_rule")),
                              {{"name", S("r")}, {"order", N(0)}});
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  // The create asks whether the value is set, not whether it differs from zero; otherwise a
  // configured 0 would be dropped here.
  EXPECT_EQ(LastOptions("sudorule_add").as_object().at("sudoorder"), freeipa::Json(0));

  Step ordered = driver.Apply("freeipa_sudo_rule", created.state, {{"name", S("r")}, {"order", N(7)}});
  ASSERT_FALSE(ordered.diags.has_error()) << Summaries(ordered.diags);
  EXPECT_EQ(LastOptions("sudorule_mod").as_object().at("sudoorder"), freeipa::Json(7));

  // Removed: the option goes empty, which clears it; an empty setattr
  // would leave FreeIPA's default 0.
  Step cleared = driver.Apply("freeipa_sudo_rule", ordered.state, {{"name", S("r")}});
  ASSERT_FALSE(cleared.diags.has_error()) << Summaries(cleared.diags);
  const freeipa::Json sent = LastOptions("sudorule_mod");
  EXPECT_EQ(sent.as_object().at("sudoorder"), freeipa::Json(""));
  EXPECT_FALSE(sent.as_object().contains("setattr"));
}

}  // namespace
}  // namespace quillmoss::legacyipa::testing
