// freeipa_automemberadd and freeipa_automemberadd_condition end to end.
#include <gmock/gmock.h>

#include <filesystem>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives automember rules and their conditions through apply, plan, import and destroy, and
// compares the outcome with what the simulated server holds. The fixture first creates the host
// group "editors"; each test then writes a configuration, runs commands on it and reads the rule
// back through the admin client. State carries over from one run to the next within a test, so the
// steps build on each other and their order matters. Some steps change the server directly or
// delete the state file, to set up drift and imports.
constexpr const char* kRule = "freeipa_automemberadd.r";
constexpr const char* kCondition = "freeipa_automemberadd_condition.c";

// The rule "editors" of one type as the server holds it.
freeipa::Result<freeipa::Automember> ShowRule(const Sim& sim, const std::string& type) {
  freeipa::AutomemberShowArgs args{.Cn = "editors", .Type = type};
  auto shown = sim.Admin()->AutomemberShow(&args, nullptr);
  // The error is passed on rather than asserted, so that a caller can tell a missing rule from
  // another failure.
  if (!shown.ok()) return shown.status();
  return shown->Result;
}

// True only for an error that mentions NotFound. Any other failed lookup gives false, so a broken
// connection does not pass for a deleted rule.
bool Gone(const Sim& sim, const std::string& type) {
  auto rule = ShowRule(sim, type);
  return !rule.ok() && rule.status().ToString().find("NotFound") != std::string::npos;
}

// Creates the rule without the workspace knowing of it, so the state stays empty and an import has
// something to find. It returns void because gtest allows ASSERT_TRUE only in such functions.
void AddRuleOnServer(const Sim& sim, const std::string& type) {
  freeipa::AutomemberAddArgs args{.Cn = "editors", .Type = type};
  auto added = sim.Admin()->AutomemberAdd(&args, nullptr);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
}

class AutomemberTest : public SimTest {
 protected:
  // Rules are named after an existing group or host group: "editors" is
  // both here, so the type alone tells the two rules apart.
  void SetUp() override {
    SimTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before `sim` is used.
    if (IsSkipped() || HasFatalFailure()) return;
    freeipa::HostgroupAddArgs hostgroup{.Cn = "editors"};
    auto added = sim->Admin()->HostgroupAdd(&hostgroup, nullptr);
    ASSERT_TRUE(added.ok()) << added.status().ToString();
  }

  // `extra` is pasted right before the closing brace, so it must be empty or whole lines that end
  // in a newline.
  void ConfigureRule(const std::string& type, const std::string& extra) {
    ws->WriteConfig("resource \"freeipa_automemberadd\" \"r\" {\n  name = \"editors\"\n  type = \"" + type + "\"\n" +
                    extra + "}\n");
  }
};

TEST_F(AutomemberTest, RuleCreateUpdateClearTypeChangeDestroy) {
  ConfigureRule("group", "  description = \"first\"\n");
  Must({"apply"});
  auto rule = ShowRule(*sim, "group");
  ASSERT_TRUE(rule.ok()) << rule.status().ToString();
  EXPECT_EQ(rule->Description, std::optional<std::string>("first"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ConfigureRule("group", "  description = \"second\"\n");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  rule = ShowRule(*sim, "group");
  ASSERT_TRUE(rule.ok());
  EXPECT_EQ(rule->Description, std::optional<std::string>("second"));

  ConfigureRule("group", "");
  Must({"apply"});
  rule = ShowRule(*sim, "group");
  ASSERT_TRUE(rule.ok());
  // Accepts both an absent and an empty description as cleared.
  EXPECT_EQ(rule->Description.value_or(""), "");
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // Another type is another rule: the group rule goes, a host-group rule comes.
  ConfigureRule("hostgroup", "");
  // The type cannot change in place: the switch counts as one rule added and one destroyed, with
  // none changed.
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_TRUE(Gone(*sim, "group"));
  EXPECT_TRUE(ShowRule(*sim, "hostgroup").ok());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  Must({"destroy"});
  EXPECT_TRUE(Gone(*sim, "hostgroup"));

  // Destroying a rule already gone succeeds.
  Must({"apply"});
  freeipa::AutomemberDelArgs del{.Cn = {"editors"}, .Type = "hostgroup"};
  ASSERT_TRUE(sim->Admin()->AutomemberDel(&del, nullptr).ok());
  // Without a refresh the destroy still believes the rule exists and sends its delete. A refresh
  // would notice the loss first, and the delete of a missing rule would go untested.
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState(kRule));
}

TEST_F(AutomemberTest, RuleImportFindsItsType) {
  AddRuleOnServer(*sim, "hostgroup");
  ConfigureRule("hostgroup", "");
  // The identifier holds only the name, so the type checked below has to come from the server.
  Must({"import", kRule, "editors"});
  EXPECT_EQ(ws->Attr(kRule, "type"), freeipa::Json("hostgroup"));
  EXPECT_EQ(ws->Attr(kRule, "name"), freeipa::Json("editors"));
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();

  // With a rule of each type under the name, the name alone cannot say which.
  std::filesystem::remove(ws->Path("state.json"));
  // The state file was removed first because an address already in the state cannot be imported
  // again, which would hide the error wanted here.
  AddRuleOnServer(*sim, "group");
  HostRun ambiguous = MustFail({"import", kRule, "editors"});
  EXPECT_THAT(ambiguous.out + ambiguous.err, HasSubstr("both a group and a hostgroup automember rule"));

  HostRun missing = MustFail({"import", kRule, "nosuchrule"});
  EXPECT_THAT(missing.out + missing.err, HasSubstr("nosuchrule"));
}

TEST_F(AutomemberTest, ConditionCreateReplaceDestroy) {
  auto configure = [&](const std::string& regex) {
    // The condition takes its name from the rule's attribute, which makes the rule come first on
    // apply and last on destroy. The raw string is split around `regex`: ^web gives inclusiveregex
    // = ["^web"].
    ws->WriteConfig(R"(
resource "freeipa_automemberadd" "r" {
  name = "editors"
  type = "hostgroup"
}
resource "freeipa_automemberadd_condition" "c" {
  name           = freeipa_automemberadd.r.name
  type           = "hostgroup"
  key            = "fqdn"
  inclusiveregex = [")" + regex + R"("]
}
)");
  };
  // A failed lookup becomes a single element holding the error in angle brackets, so a Contains
  // check fails and prints the reason.
  auto inclusive = [&] {
    auto rule = ShowRule(*sim, "hostgroup");
    return rule.ok() ? rule->Automemberinclusiveregex.value_or(std::vector<std::string>{})
                     : std::vector<std::string>{"<" + rule.status().ToString() + ">"};
  };

  configure("^web");
  Must({"apply"});
  // The server keeps key and expression as one string: key fqdn with ^web reads back as fqdn=^web.
  EXPECT_THAT(inclusive(), Contains("fqdn=^web"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // Every change replaces the condition, and only the condition.
  configure("^db");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(inclusive(), Contains("fqdn=^db"));
  EXPECT_THAT(inclusive(), Not(Contains("fqdn=^web")));

  // Its identifier names only the rule: an import is refused, not stored.
  std::filesystem::remove(ws->Path("state.json"));
  HostRun imported = MustFail({"import", "freeipa_automemberadd_condition.c", "editors"});
  EXPECT_THAT(imported.out + imported.err, HasSubstr("a condition cannot be imported"));
  // Puts the rule back into the state, since the destroy below deletes only what the state holds.
  Must({"import", "freeipa_automemberadd.r", "editors"});

  Must({"destroy"});
  EXPECT_TRUE(Gone(*sim, "hostgroup"));
}

// The condition is its expressions: one deleted by hand plans the condition
// back, and with all of them deleted the condition reads as gone.
TEST_F(AutomemberTest, ConditionExpressionsDeletedByHand) {
  ws->WriteConfig(R"(
resource "freeipa_automemberadd" "r" {
  name = "editors"
  type = "hostgroup"
}
resource "freeipa_automemberadd_condition" "c" {
  name           = freeipa_automemberadd.r.name
  type           = "hostgroup"
  key            = "fqdn"
  inclusiveregex = ["^web", "^db"]
  exclusiveregex = ["^test"]
}
)");
  Must({"apply"});
  // An empty list leaves its option unset, so one kind of expression can be removed without
  // mentioning the other.
  auto removeByHand = [&](std::vector<std::string> inclusive, std::vector<std::string> exclusive) {
    freeipa::AutomemberRemoveConditionArgs args{.Cn = "editors", .Key = "fqdn", .Type = "hostgroup"};
    freeipa::AutomemberRemoveConditionOptionalArgs opt;
    if (!inclusive.empty()) opt.Automemberinclusiveregex = inclusive;
    if (!exclusive.empty()) opt.Automemberexclusiveregex = exclusive;
    auto removed = sim->Admin()->AutomemberRemoveCondition(&args, &opt);
    ASSERT_TRUE(removed.ok()) << removed.status().ToString();
  };
  // Expects pending changes (exit code 2) with the given wording, applies them, and checks that
  // both lists are whole again. Each call thus leaves the full rule for the next removal to start
  // from.
  auto expectRestored = [&](const char* planned) {
    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 2) << plan.Text();
    EXPECT_THAT(plan.out, HasSubstr(planned));
    Must({"apply"});
    auto rule = ShowRule(*sim, "hostgroup");
    ASSERT_TRUE(rule.ok()) << rule.status().ToString();
    // Order is left open because an expression added back need not return to its old place. The
    // match is still exact, so a duplicate or a leftover fails.
    EXPECT_THAT(rule->Automemberinclusiveregex.value_or(std::vector<std::string>{}),
                ::testing::UnorderedElementsAre("fqdn=^web", "fqdn=^db"));
    EXPECT_THAT(rule->Automemberexclusiveregex.value_or(std::vector<std::string>{}),
                ::testing::ElementsAre("fqdn=^test"));
    EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
  };

  removeByHand({"^db"}, {});
  expectRestored("must be replaced");
  removeByHand({}, {"^test"});
  expectRestored("must be replaced");
  // Removes all three expressions. The two removals before left part of the condition standing,
  // which plans a replacement; here nothing is left, which plans a create.
  removeByHand({"^web", "^db"}, {"^test"});
  expectRestored("will be created");
}

// Conditions send only what the rule lacks and never the description,
// which FreeIPA would write onto the rule: the rule's other expressions and
// its description stay, conditions created together included.
TEST_F(AutomemberTest, ConditionsKeepTheRulesExpressionsAndDescription) {
  freeipa::AutomemberAddArgs rule{.Cn = "editors", .Type = "hostgroup"};
  freeipa::AutomemberAddOptionalArgs ruleOpt;
  ruleOpt.Description = "outside Terraform";
  ASSERT_TRUE(sim->Admin()->AutomemberAdd(&rule, &ruleOpt).ok());
  freeipa::AutomemberAddConditionArgs outside{.Cn = "editors", .Key = "fqdn", .Type = "hostgroup"};
  freeipa::AutomemberAddConditionOptionalArgs outsideOpt;
  outsideOpt.Automemberinclusiveregex = std::vector<std::string>{"^web", "^mail"};
  ASSERT_TRUE(sim->Admin()->AutomemberAddCondition(&outside, &outsideOpt).ok());

  std::string config;
  // Starts with the two expressions made by hand, and each condition adds one of its own, giving
  // eight. ^web is in all six conditions too but must be on the rule only once.
  std::vector<std::string> want = {"fqdn=^web", "fqdn=^mail"};
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    config += "resource \"freeipa_automemberadd_condition\" \"c" + n + "\" {\n  name = \"editors\"\n"
              "  type = \"hostgroup\"\n  key = \"fqdn\"\n  description = \"condition\"\n"
              "  inclusiveregex = [\"^web\", \"^host" + n + "\"]\n}\n";
    want.push_back("fqdn=^host" + n);
  }
  ws->WriteConfig(config);
  // Drops the setup calls from the log. The add made by hand above has ^web as its first
  // expression and would trip the check in the loop below.
  sim->ClearLog();
  // No condition refers to another, so all six may run at the same time and have to add to the
  // rule without losing each other's expressions.
  Must({"apply", "-parallelism=6"});
  auto shown = ShowRule(*sim, "hostgroup");
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_THAT(shown->Automemberinclusiveregex.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAreArray(want));
  EXPECT_EQ(shown->Description, std::optional<std::string>("outside Terraform"));
  for (const auto& sent : sim->Requests("automember_add_condition")) {
    // The second element of `params` holds the named options.
    const auto& opt = sent.as_object().at("params").as_array().at(1).as_object();
    EXPECT_FALSE(opt.contains("description"));
    // Each configuration lists ^web first, so it would be at the front if it were sent. As the
    // rule already has it, the front should be the condition's own expression, such as ^host0.
    EXPECT_NE(opt.at("automemberinclusiveregex").as_array().front(), freeipa::Json("^web"));
  }
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

}  // namespace
}  // namespace quillmoss::e2e
