// freeipa_automemberadd and freeipa_automemberadd_condition end to end: the
// real binary under the host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives automember rules and their conditions through Terraform commands, then compares the
// command output, the saved state and what the simulated FreeIPA holds. The helpers seed, read or
// delete server entries directly through the admin client, so changes made that way stay unknown
// to Terraform until it reads the server. The config builders return HCL text that a test writes
// to its workspace before running a command. Groups come before rules of the same name, and rules
// before their conditions. Within a test the steps build on each other: state and server contents
// left by one step are the starting point of the next.
void AddHostGroup(const Sim& sim, const std::string& name) {
  freeipa::HostgroupAddArgs args{.Cn = name};
  ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args).ok());
}

// Gives a rule of type "group" its target. The lifecycle test uses one name for a group and a host
// group, so its rule can change type and still find a target.
void AddGroup(const Sim& sim, const std::string& name) {
  freeipa::GroupAddArgs args{.Cn = name};
  ASSERT_TRUE(sim.Admin()->GroupAdd(&args).ok());
}

// A null description leaves the option unset, which differs from setting it to an empty string.
// The assertion only leaves this helper when it fails; the calling test carries on.
void AddRule(const Sim& sim, const std::string& name, const std::string& type, const char* description) {
  freeipa::AutomemberAddArgs args{.Cn = name, .Type = type};
  freeipa::AutomemberAddOptionalArgs opt;
  if (description) opt.Description = description;
  ASSERT_TRUE(sim.Admin()->AutomemberAdd(&args, &opt).ok());
}

// Hands back the raw result without asserting, because some callers expect NotFound. Read the rule
// through it only when the result is ok.
freeipa::Result<freeipa::AutomemberShowResult> ShowRule(const Sim& sim, const std::string& name,
                                                        const std::string& type) {
  freeipa::AutomemberShowArgs args{.Cn = name, .Type = type};
  return sim.Admin()->AutomemberShow(&args);
}

// The delete call takes a list of names, hence the braces around the single one. Terraform's state
// still lists the rule afterwards, which is the situation the "gone" tests need.
void DelRule(const Sim& sim, const std::string& name, const std::string& type) {
  freeipa::AutomemberDelArgs args{.Cn = {name}, .Type = type};
  ASSERT_TRUE(sim.Admin()->AutomemberDel(&args).ok());
}

// Keeps three outcomes apart: a missing rule gives the one entry "<gone>", a rule without
// inclusive expressions gives an empty list, and otherwise the entries come back as
// key=expression. Without the marker, an IsEmpty() check would also pass when the rule itself had
// vanished. Only host group rules are looked up.
std::vector<std::string> Inclusive(const Sim& sim, const std::string& name) {
  auto rule = ShowRule(sim, name, "hostgroup");
  return rule.ok() ? rule->Result.Automemberinclusiveregex.value_or(std::vector<std::string>{})
                   : std::vector<std::string>{"<gone>"};
}

// Reads the other list of the rule with the same "<gone>" convention, so a test can tell that an
// expression went to the right side.
std::vector<std::string> Exclusive(const Sim& sim, const std::string& name) {
  auto rule = ShowRule(sim, name, "hostgroup");
  return rule.ok() ? rule->Result.Automemberexclusiveregex.value_or(std::vector<std::string>{})
                   : std::vector<std::string>{"<gone>"};
}

// The text in extra is pasted in just before the closing brace, so it must be whole HCL lines
// ending in a newline; an empty string omits the attribute altogether. The address is fixed at
// freeipa_automemberadd.r, so two calls with different arguments describe a change to one
// resource.
std::string RuleConfig(const std::string& name, const std::string& type, const std::string& extra) {
  return R"(
resource "freeipa_automemberadd" "r" {
  name = ")" + name + R"("
  type = ")" + type + R"("
)" + extra + "}\n";
}

using AutomemberTest = SimTest;

// One resource goes through create, update in place, clear, replacement and destroy. Each apply is
// planned against the state the previous one saved, so the steps cannot be reordered or run alone.
TEST_F(AutomemberTest, RuleLifecycleUpdateClearReplaceDestroy) {
  AddHostGroup(*sim, "webservers");
  AddGroup(*sim, "webservers");
  ws->WriteConfig(RuleConfig("WebServers", "hostgroup", "  description = \"web\"\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 0 destroyed."));
  // The state keeps the capitals of the configuration, while the lookups below use the lower-case
  // name.
  EXPECT_EQ(ws->Attr("freeipa_automemberadd.r", "id"), freeipa::Json("WebServers"));
  ASSERT_TRUE(ShowRule(*sim, "webservers", "hostgroup").ok());
  EXPECT_EQ(ShowRule(*sim, "webservers", "hostgroup")->Result.Description, "web");
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("created a automember rule resource"));

  // FreeIPA keeps the name in lower case; nothing to do.
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  ws->WriteConfig(RuleConfig("WebServers", "hostgroup", "  description = \"web servers\"\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(ShowRule(*sim, "webservers", "hostgroup")->Result.Description, "web servers");

  ws->WriteConfig(RuleConfig("WebServers", "hostgroup", ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  // This tests the optional itself: the description must be absent. An empty string would still
  // count as present and fail here.
  EXPECT_FALSE(ShowRule(*sim, "webservers", "hostgroup")->Result.Description);

  // Rules of different types are separate entries on the server even under one name, so a new type
  // cannot be an update: the counts are one added and one destroyed, with none changed.
  ws->WriteConfig(RuleConfig("WebServers", "group", ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  // Looking the name up under both types shows that the old rule went away and that the new one
  // was not merely added beside it.
  EXPECT_THAT(ShowRule(*sim, "webservers", "hostgroup").status().ToString(), HasSubstr("NotFound (4001)"));
  EXPECT_TRUE(ShowRule(*sim, "webservers", "group").ok());

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(ShowRule(*sim, "webservers", "group").status().ToString(), HasSubstr("NotFound (4001)"));
}

// The type "hosts" gets as far as the server, which answers with a ValidationError. A failed
// create must leave no state entry, or later runs would take the rule for an existing one.
TEST_F(AutomemberTest, RuleRefusedByFreeIPA) {
  AddHostGroup(*sim, "webservers");
  ws->WriteConfig(RuleConfig("webservers", "hosts", ""));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa automember rule: ValidationError"));
  EXPECT_FALSE(ws->InState("freeipa_automemberadd.r"));
}

// The id is the name alone: the import finds the type on the server.
TEST_F(AutomemberTest, RuleImportFindsItsType) {
  AddHostGroup(*sim, "db");
  AddRule(*sim, "db", "hostgroup", "databases");
  // The name "both" is held by a rule of each type, so the name alone cannot settle which one an
  // import means.
  AddHostGroup(*sim, "both");
  AddGroup(*sim, "both");
  AddRule(*sim, "both", "hostgroup", nullptr);
  AddRule(*sim, "both", "group", nullptr);

  // The configuration matches the seeded rule in every attribute; otherwise the plan after the
  // import would show a change and could not prove that the import read everything.
  ws->WriteConfig(RuleConfig("db", "hostgroup", "  description = \"databases\"\n"));
  HostRun r = Must({"import", "freeipa_automemberadd.r", "db"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_automemberadd.r", "type"), freeipa::Json("hostgroup"));
  EXPECT_EQ(ws->Attr("freeipa_automemberadd.r", "name"), freeipa::Json("db"));
  EXPECT_EQ(ws->Attr("freeipa_automemberadd.r", "description"), freeipa::Json("databases"));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  struct Case {
    const char* id;
    const char* error;
  } cases[] = {
      {"both", "automember rule both exists as a group rule and as a hostgroup rule"},
      {"ghost", "no group or hostgroup automember rule named ghost"},
  };
  for (const Case& c : cases) {
    // An import needs a resource block for its address, so "other" is added beside the resource
    // imported above. Its type is "group", yet "both" is still refused: the configured type does
    // not resolve the ambiguity.
    ws->WriteConfig(RuleConfig("db", "hostgroup", "  description = \"databases\"\n") +
                    R"(resource "freeipa_automemberadd" "other" {
  name = ")" + c.id + R"("
  type = "group"
}
)");
    r = MustFail({"import", "freeipa_automemberadd.other", c.id});
    EXPECT_THAT(r.err, HasSubstr(c.error)) << c.id;
  }
}

// A rule deleted behind Terraform's back is met in two ways: a refresh drops it from the state,
// and a destroy working from stale state treats the missing rule as already deleted.
TEST_F(AutomemberTest, RuleGoneOnTheServer) {
  AddHostGroup(*sim, "webservers");
  ws->WriteConfig(RuleConfig("webservers", "hostgroup", ""));
  Must({"apply"});
  DelRule(*sim, "webservers", "hostgroup");

  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_automemberadd.r"));

  // The refresh emptied the state, so the rule has to be created again before the destroy can be
  // tried.
  Must({"apply"});
  DelRule(*sim, "webservers", "hostgroup");
  // Without -refresh=false the destroy would first notice the loss and have nothing to delete, and
  // the delete of a missing rule would not be exercised.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

// Takes the inclusive list as an HCL literal with its brackets and quotes, such as ["^web"], and
// uses it for "web" only. "site" has another key and stays the same, so a changed argument should
// touch one of the two resources. The rule itself is not configured here and must exist already.
std::string ConditionConfig(const std::string& inclusive) {
  return R"(
resource "freeipa_automemberadd_condition" "web" {
  name           = "webservers"
  type           = "hostgroup"
  key            = "fqdn"
  description    = "web hosts"
  inclusiveregex = )" + inclusive + R"(
  exclusiveregex = ["^webdb"]
}

resource "freeipa_automemberadd_condition" "site" {
  name           = "webservers"
  type           = "hostgroup"
  key            = "nshostlocation"
  description    = "web hosts"
  inclusiveregex = ["^dc1"]
}
)";
}

TEST_F(AutomemberTest, ConditionLifecycleReplaceDestroy) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", "rule");
  ws->WriteConfig(ConditionConfig(R"(["^web"])"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("2 added, 0 changed, 0 destroyed."));
  // The server joins key and expression, so fqdn with ^web is held as "fqdn=^web". That prefix
  // lets conditions with different keys share the rule's single inclusive list.
  EXPECT_THAT(Inclusive(*sim, "webservers"), UnorderedElementsAre("fqdn=^web", "nshostlocation=^dc1"));
  EXPECT_THAT(Exclusive(*sim, "webservers"), ElementsAre("fqdn=^webdb"));
  // Every condition of a rule carries the rule's name.
  EXPECT_EQ(ws->Attr("freeipa_automemberadd_condition.web", "id"), freeipa::Json("webservers"));
  EXPECT_EQ(ws->Attr("freeipa_automemberadd_condition.site", "id"), freeipa::Json("webservers"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("created a automember rule condition resource"));

  // The rule's own description is not the condition's.
  freeipa::AutomemberModArgs mod{.Cn = "webservers", .Type = "hostgroup"};
  freeipa::AutomemberModOptionalArgs modOpt;
  modOpt.Description = "changed elsewhere";
  ASSERT_TRUE(sim->Admin()->AutomemberMod(&mod, &modOpt).ok());
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Going from ^web to ^www replaces "web" alone: fqdn=^web leaves the list, fqdn=^www enters it,
  // and the entry of "site" stays. The unchanged exclusive expression has to be there again after
  // the delete and the create.
  ws->WriteConfig(ConditionConfig(R"(["^www"])"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(Inclusive(*sim, "webservers"), UnorderedElementsAre("nshostlocation=^dc1", "fqdn=^www"));
  EXPECT_THAT(Exclusive(*sim, "webservers"), ElementsAre("fqdn=^webdb"));

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 2 destroyed."));
  // Empty here, not "<gone>": the destroy takes the expressions off but leaves the rule, which was
  // seeded outside Terraform.
  EXPECT_THAT(Inclusive(*sim, "webservers"), IsEmpty());
  EXPECT_THAT(Exclusive(*sim, "webservers"), IsEmpty());
}

// Covers two kinds of refusal: an error for the whole command, which stores nothing, and a
// successful reply that lists single expressions as failed.
TEST_F(AutomemberTest, ConditionRefusedByFreeIPA) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", nullptr);

  // An attribute the schema lacks: FreeIPA refuses the command.
  ws->WriteConfig(R"(
resource "freeipa_automemberadd_condition" "c" {
  name           = "webservers"
  type           = "hostgroup"
  key            = "nosuchattr"
  description    = "x"
  inclusiveregex = ["^web"]
}
)");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa automember rule condition : NotFound (4001)"));
  EXPECT_THAT(r.err, HasSubstr("nosuchattr is not a valid attribute."));
  EXPECT_FALSE(ws->InState("freeipa_automemberadd_condition.c"));

  // One expression listed under "failed": the create fails naming it and
  // FreeIPA's reason, and the state holds what went in.
  const char* reply = R"({"result": {"summary": "Added condition(s) to \"webservers\"", "value": "webservers",
    "completed": 1,
    "failed": {"failed": {"automemberinclusiveregex": [["fqdn=^bad(", "invalid regular expression"]],
                          "automemberexclusiveregex": []}},
    "result": {"cn": ["webservers"], "automemberinclusiveregex": ["fqdn=^web"]}},
    "error": null, "id": 0, "principal": "admin@EXAMPLE.TEST", "version": "4.12.5"})";
  // The canned reply has a null "error", so only its "failed" lists reveal that one of the two
  // expressions was refused. It travels as a string inside the fault's own JSON, and building that
  // with Json lets Dump escape the quotes.
  freeipa::Json fault(freeipa::Json::Object{
      {"kind", "rpc_body"}, {"method", "automember_add_condition"}, {"body", reply}});
  sim->Fault(fault.Dump().value());
  ws->WriteConfig(R"(
resource "freeipa_automemberadd_condition" "c" {
  name           = "webservers"
  type           = "hostgroup"
  key            = "fqdn"
  description    = "x"
  inclusiveregex = ["^web", "^bad("]
}
)");
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa automember rule condition : FreeIPA refused fqdn=^bad(: "
                               "invalid regular expression"));
  // Two expressions were configured and one is stored. Unlike the first case the entry survives
  // the failed apply, so Terraform still knows about the expression that was accepted.
  EXPECT_EQ(ws->Attr("freeipa_automemberadd_condition.c", "inclusiveregex"),
            freeipa::Json(freeipa::Json::Array{"^web"}));
}

// Three growing losses are tried in turn: one expression, a whole condition, and the rule with
// everything on it. Only the first leaves the affected condition in the state.
TEST_F(AutomemberTest, ConditionGoneOnTheServer) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", nullptr);
  ws->WriteConfig(ConditionConfig(R"(["^web", "^www"])"));
  Must({"apply"});

  // One expression removed elsewhere: the next plan puts it back.
  freeipa::AutomemberRemoveConditionArgs rm{.Cn = "webservers", .Key = "fqdn", .Type = "hostgroup"};
  freeipa::AutomemberRemoveConditionOptionalArgs rmOpt;
  // Only ^www is taken off. Since ^web remains, the condition counts as incomplete and not as
  // gone, and the plan replaces it.
  rmOpt.Automemberinclusiveregex = std::vector<std::string>{"^www"};
  ASSERT_TRUE(sim->Admin()->AutomemberRemoveCondition(&rm, &rmOpt).ok());
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(Inclusive(*sim, "webservers"), UnorderedElementsAre("nshostlocation=^dc1", "fqdn=^web", "fqdn=^www"));

  // The whole condition removed elsewhere: it leaves the state.
  rm.Key = "nshostlocation";
  // The key picks the entry: with nshostlocation, ^dc1 names the only expression "site" declares,
  // so nothing of that condition is left.
  rmOpt.Automemberinclusiveregex = std::vector<std::string>{"^dc1"};
  ASSERT_TRUE(sim->Admin()->AutomemberRemoveCondition(&rm, &rmOpt).ok());
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_automemberadd_condition.site"));
  EXPECT_TRUE(ws->InState("freeipa_automemberadd_condition.web"));

  // The rule removed: every condition leaves the state, and a destroy
  // without refresh counts the missing rule as deleted.
  Must({"apply"});
  // The apply just before brought "site" back, so both conditions are in the state when the rule
  // disappears. That is why the destroy reports two.
  DelRule(*sim, "webservers", "hostgroup");
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 2 destroyed."));

  // The destroy emptied the state, so the rule and both conditions are set up again to watch a
  // refresh drop them.
  AddRule(*sim, "webservers", "hostgroup", nullptr);
  Must({"apply"});
  DelRule(*sim, "webservers", "hostgroup");
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_automemberadd_condition.web"));
  EXPECT_FALSE(ws->InState("freeipa_automemberadd_condition.site"));
}

// The condition's description stays in Terraform: sent, FreeIPA would
// write it onto the rule.
TEST_F(AutomemberTest, ConditionLeavesTheRulesDescription) {
  AddHostGroup(*sim, "webservers");
  AddHostGroup(*sim, "dbservers");
  // One rule is managed by Terraform and this one is not; both carry a description different from
  // their condition's, so an overwrite would show in either.
  AddRule(*sim, "dbservers", "hostgroup", "outside Terraform");
  // Naming the rule through freeipa_automemberadd.r.name makes Terraform create it before the
  // condition. The "dbservers" rule already exists, so a literal name is enough there.
  ws->WriteConfig(RuleConfig("webservers", "hostgroup", "  description = \"rule\"\n") + R"(
resource "freeipa_automemberadd_condition" "web" {
  name           = freeipa_automemberadd.r.name
  type           = "hostgroup"
  key            = "fqdn"
  description    = "web hosts"
  inclusiveregex = ["^web"]
}

resource "freeipa_automemberadd_condition" "db" {
  name           = "dbservers"
  type           = "hostgroup"
  key            = "fqdn"
  description    = "db hosts"
  inclusiveregex = ["^db"]
}
)");
  Must({"apply"});
  EXPECT_EQ(ShowRule(*sim, "webservers", "hostgroup")->Result.Description, "rule");
  EXPECT_EQ(ShowRule(*sim, "dbservers", "hostgroup")->Result.Description, "outside Terraform");
  // The requests are checked as well as the result. In each one, params holds the positional
  // arguments at index 0 and the options at index 1, where a description would appear.
  for (const auto& sent : sim->Requests("automember_add_condition")) {
    EXPECT_FALSE(sent.as_object().at("params").as_array().at(1).as_object().contains("description"));
  }
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

// FreeIPA rewrites an expression list as exactly the sent expressions when
// one of them is held already: only what the rule lacks is sent, and a
// condition the rule holds whole sends nothing.
TEST_F(AutomemberTest, ConditionKeepsTheRulesOtherExpressions) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", nullptr);
  freeipa::AutomemberAddConditionArgs outside{.Cn = "webservers", .Key = "fqdn", .Type = "hostgroup"};
  freeipa::AutomemberAddConditionOptionalArgs outsideOpt;
  // Seeds a partial overlap: ^web and ^webdb are also declared by the configuration below, while
  // ^mail and ^old are not. Sending ^web again would cost the rule its ^mail.
  outsideOpt.Automemberinclusiveregex = std::vector<std::string>{"^web", "^mail"};
  outsideOpt.Automemberexclusiveregex = std::vector<std::string>{"^webdb", "^old"};
  ASSERT_TRUE(sim->Admin()->AutomemberAddCondition(&outside, &outsideOpt).ok());

  ws->WriteConfig(ConditionConfig(R"(["^web", "^www"])"));
  // Starts the request log afresh, so the count below covers this apply only.
  sim->ClearLog();
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("2 added, 0 changed, 0 destroyed."));
  EXPECT_THAT(Inclusive(*sim, "webservers"),
              UnorderedElementsAre("fqdn=^web", "fqdn=^mail", "fqdn=^www", "nshostlocation=^dc1"));
  EXPECT_THAT(Exclusive(*sim, "webservers"), UnorderedElementsAre("fqdn=^webdb", "fqdn=^old"));
  // "web" sent only ^www: its exclusive expression is held whole.
  const auto sent = sim->Requests("automember_add_condition");
  ASSERT_EQ(sent.size(), 2u);
  bool sentWeb = false;
  for (const auto& request : sent) {
    const auto& opt = request.as_object().at("params").as_array().at(1).as_object();
    // The two conditions do not depend on each other, so their requests may come in either order
    // and are told apart by key. The flag keeps the test from passing when no fqdn request was
    // found.
    if (opt.at("key") != freeipa::Json("fqdn")) continue;
    sentWeb = true;
    EXPECT_EQ(opt.at("automemberinclusiveregex"), freeipa::Json(freeipa::Json::Array{"^www"}));
    EXPECT_FALSE(opt.contains("automemberexclusiveregex"));
  }
  EXPECT_TRUE(sentWeb);
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // Every expression held: created without a call.
  ws->WriteConfig(ConditionConfig(R"(["^web", "^www"])") + R"(
resource "freeipa_automemberadd_condition" "held" {
  name           = "webservers"
  type           = "hostgroup"
  key            = "fqdn"
  description    = "held"
  inclusiveregex = ["^web"]
  exclusiveregex = ["^old"]
}
)");
  // The log is cleared again because the check that follows expects no add request at all.
  sim->ClearLog();
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 0 destroyed."));
  EXPECT_TRUE(sim->Requests("automember_add_condition").empty());
  EXPECT_THAT(Inclusive(*sim, "webservers"),
              UnorderedElementsAre("fqdn=^web", "fqdn=^mail", "fqdn=^www", "nshostlocation=^dc1"));

  // FreeIPA records no owner: an expression a condition declares is its
  // own, found or sent, and its destroy takes it off (a `state rm` and a
  // new apply must not leave it behind). What no condition declares stays.
  r = Must({"destroy"});
  // ^web and ^www go with "web", ^dc1 with "site", and ^old with "held" although it was seeded by
  // hand; ^mail, declared nowhere, remains. Both "web" and "held" declare ^web, so whichever is
  // destroyed second has to cope with its absence.
  EXPECT_THAT(Inclusive(*sim, "webservers"), UnorderedElementsAre("fqdn=^mail"));
  EXPECT_THAT(Exclusive(*sim, "webservers"), IsEmpty());
}

// Conditions of one rule created together, sharing expressions: each reads
// the rule and writes in turn, so none loses another's.
TEST_F(AutomemberTest, ConditionsOfOneRuleCreatedTogether) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", nullptr);
  std::string config;
  std::vector<std::string> want;
  // Each of the eight conditions declares ^shared and one expression of its own, such as ^web3 for
  // the fourth. The server should end with nine entries: eight distinct ones and the shared one.
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    config += "resource \"freeipa_automemberadd_condition\" \"c" + n + "\" {\n  name = \"webservers\"\n"
              "  type = \"hostgroup\"\n  key = \"fqdn\"\n  description = \"c\"\n"
              "  inclusiveregex = [\"^shared\", \"^web" + n + "\"]\n}\n";
    want.push_back("fqdn=^web" + n);
  }
  // Added once, outside the loop: the comparison is exact apart from order, so a second copy of
  // the shared entry fails just as a lost one does.
  want.push_back("fqdn=^shared");
  ws->WriteConfig(config);
  // A parallelism equal to the number of resources lets all the creates overlap.
  Must({"apply", "-parallelism=8"});
  EXPECT_THAT(Inclusive(*sim, "webservers"), ::testing::UnorderedElementsAreArray(want));
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

// The rule exists, so the refusal is not about a missing object. The id is only the rule's name,
// which all its conditions share, and it says nothing about key or expressions.
TEST_F(AutomemberTest, ConditionCannotBeImported) {
  AddHostGroup(*sim, "webservers");
  AddRule(*sim, "webservers", "hostgroup", nullptr);
  ws->WriteConfig(ConditionConfig(R"(["^web"])"));
  HostRun r = MustFail({"import", "freeipa_automemberadd_condition.web", "webservers"});
  EXPECT_THAT(r.err, HasSubstr("an automember condition cannot be imported"));
  EXPECT_FALSE(ws->InState("freeipa_automemberadd_condition.web"));
}

}  // namespace
}  // namespace brackenfold::e2e
