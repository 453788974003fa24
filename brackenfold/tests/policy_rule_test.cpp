// freeipa_hbac_policy and freeipa_sudo_rule, resources and data sources,
// end to end. The two are built alike, so most cases run for both from one
// table; the sudo rule's "order" has its own cases.
#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the server holds of a rule; `error` when the show failed.
struct OnServer {
  // Empty means the show succeeded, so the tests compare it with "" to prove that a rule exists
  // and search it for "NotFound (4001)" to prove that it is gone.
  std::string error;
  std::optional<std::string> description, usercategory, category;
  // Optional, so that a failed show does not pass for a disabled rule: comparing an empty value
  // with false fails.
  std::optional<bool> enabled;
};

// One template serves both show results because they share the field names read here. The category
// is the exception, since its field differs by kind, so the caller picks it out and passes it in.
// On a failed show only the error is filled and every optional stays empty.
template <class R>
OnServer Observe(const freeipa::Result<R>& res, std::optional<std::string> category) {
  OnServer out;
  if (!res.ok()) {
    out.error = res.status().ToString();
    return out;
  }
  const auto& e = res->Result;
  out.description = e.Description;
  out.usercategory = e.Usercategory;
  out.category = std::move(category);
  out.enabled = e.Ipaenabledflag;
  return out;
}

struct RuleKind;
void PrintTo(const RuleKind& kind, std::ostream* os);

// All that differs between the two kinds, so that the test bodies stay free of branches on the
// type, save for the command name in the failed-disable case. A new kind needs a value of this
// struct and an entry in the INSTANTIATE list.
struct RuleKind {
  std::string type;      // "freeipa_sudo_rule"
  std::string category;  // a category only this kind has
  // Looked for in the provider's log after a refresh has found the rule gone.
  std::string not_found_log;
  // Hands a failure back in the result instead of asserting, because some tests call it to see
  // that a rule no longer exists.
  std::function<OnServer(const Sim&, const std::string&)> show;
  // Adds a rule with the description "seeded" and the user "admin".
  std::function<void(const Sim&, const std::string&)> seed;
  // Asserts that the delete worked, so the rule must exist when this is called.
  std::function<void(const Sim&, const std::string&)> del;
};

void PrintTo(const RuleKind& kind, std::ostream* os) { *os << kind.type; }

const RuleKind kHbac{
    "freeipa_hbac_policy",
    "servicecategory",
    "[DEBUG] Hbac policy not found",
    [](const Sim& sim, const std::string& name) {
      freeipa::HbacruleShowArgs args{.Cn = name};
      auto res = sim.Admin()->HbacruleShow(&args);
      // The result is read only when the show succeeded; otherwise an empty category goes in and
      // Observe records the error.
      return Observe(res, res.ok() ? res->Result.Servicecategory : std::nullopt);
    },
    [](const Sim& sim, const std::string& name) {
      freeipa::HbacruleAddArgs args{.Cn = name};
      freeipa::HbacruleAddOptionalArgs opt;
      opt.Description = "seeded";
      // A failed ASSERT leaves this lambda only, not the test that called it; the test is still
      // marked as failed.
      ASSERT_TRUE(sim.Admin()->HbacruleAdd(&args, &opt).ok());
      freeipa::HbacruleAddUserArgs member{.Cn = name};
      freeipa::HbacruleAddUserOptionalArgs users;
      users.User = std::vector<std::string>{"admin"};
      ASSERT_TRUE(sim.Admin()->HbacruleAddUser(&member, &users).ok());
    },
    [](const Sim& sim, const std::string& name) {
      freeipa::HbacruleDelArgs args{.Cn = {name}};
      ASSERT_TRUE(sim.Admin()->HbacruleDel(&args).ok());
    },
};

const RuleKind kSudo{
    "freeipa_sudo_rule",
    "commandcategory",
    "[DEBUG] Sudo rule not found",
    [](const Sim& sim, const std::string& name) {
      freeipa::SudoruleShowArgs args{.Cn = name};
      auto res = sim.Admin()->SudoruleShow(&args);
      // The server's field is Cmdcategory while the Terraform attribute is "commandcategory"; this
      // is the place where the two are matched.
      return Observe(res, res.ok() ? res->Result.Cmdcategory : std::nullopt);
    },
    [](const Sim& sim, const std::string& name) {
      freeipa::SudoruleAddArgs args{.Cn = name};
      freeipa::SudoruleAddOptionalArgs opt;
      opt.Description = "seeded";
      ASSERT_TRUE(sim.Admin()->SudoruleAdd(&args, &opt).ok());
      freeipa::SudoruleAddUserArgs member{.Cn = name};
      freeipa::SudoruleAddUserOptionalArgs users;
      users.User = std::vector<std::string>{"admin"};
      ASSERT_TRUE(sim.Admin()->SudoruleAddUser(&member, &users).ok());
    },
    [](const Sim& sim, const std::string& name) {
      freeipa::SudoruleDelArgs args{.Cn = {name}};
      ASSERT_TRUE(sim.Admin()->SudoruleDel(&args).ok());
    },
};

class PolicyRuleTest : public SimTest, public ::testing::WithParamInterface<RuleKind> {
 protected:
  const RuleKind& kind() const { return GetParam(); }
  std::string Addr() const { return kind().type + ".r"; }

  // The resource "r" named `name`, with `extra` lines in its body.
  std::string Rule(const std::string& name, const std::string& extra = "") const {
    // The closing brace follows `extra` directly, so each line in it must end with its own
    // newline.
    return "resource \"" + kind().type + "\" \"r\" {\n  name = \"" + name + "\"\n" + extra + "}\n";
  }
  OnServer Show(const std::string& name) const { return kind().show(*sim, name); }
};

// One rule goes through its whole life, and each step starts from the state the step before it
// left: r1 is added, updated, stripped of its optional values, replaced by r2, and r2 is
// destroyed.
TEST_P(PolicyRuleTest, LifecycleUpdateClearReplaceDestroy) {
  // FreeIPA enables every new rule: a rule configured disabled must be
  // disabled after the add, or the next plan would disable it again.
  ws->WriteConfig(Rule("r1", "  description = \"first\"\n  usercategory = \"all\"\n  " + kind().category +
                                 " = \"all\"\n  enabled = false\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 1 added, 0 changed, 0 destroyed."));
  EXPECT_EQ(ws->Attr(Addr(), "id"), freeipa::Json("r1"));
  OnServer rule = Show("r1");
  // Fatal, since after a failed show the checks below would only report empty values and hide the
  // cause.
  ASSERT_EQ(rule.error, "");
  EXPECT_EQ(rule.description, "first");
  EXPECT_EQ(rule.usercategory, "all");
  EXPECT_EQ(rule.category, "all");
  EXPECT_EQ(rule.enabled, false);
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // "enabled" is left out here, not set to true: a rule that was disabled must come back enabled
  // once the line is gone.
  ws->WriteConfig(Rule("r1", "  description = \"second\"\n  usercategory = \"all\"\n  " + kind().category +
                                 " = \"all\"\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  rule = Show("r1");
  EXPECT_EQ(rule.description, "second");
  EXPECT_EQ(rule.enabled, true);

  // Removed values are cleared on the server, not only in state.
  ws->WriteConfig(Rule("r1"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  rule = Show("r1");
  EXPECT_EQ(rule.description, std::nullopt);
  EXPECT_EQ(rule.usercategory, std::nullopt);
  EXPECT_EQ(rule.category, std::nullopt);
  EXPECT_EQ(ws->Attr(Addr(), "description"), freeipa::Json());
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // A new name cannot be applied in place: r1 is deleted and r2 added, which the two shows below
  // confirm on the server.
  ws->WriteConfig(Rule("r2"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(Show("r1").error, HasSubstr("NotFound (4001)"));
  EXPECT_EQ(Show("r2").error, "");

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(Show("r2").error, HasSubstr("NotFound (4001)"));
}

TEST_P(PolicyRuleTest, ImportThenSamePlanReplacesNothing) {
  kind().seed(*sim, "Seeded");
  ws->WriteConfig(Rule("Seeded", "  description = \"seeded\"\n"));
  HostRun r = Must({"import", Addr(), "Seeded"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr(Addr(), "name"), freeipa::Json("Seeded"));
  // The configuration does not mention "enabled", so the plan below is empty only if the imported
  // true equals what an absent attribute stands for.
  EXPECT_EQ(ws->Attr(Addr(), "enabled"), freeipa::Json(true));

  // The import read the rule's description: nothing to send.
  EXPECT_EQ(ws->Attr(Addr(), "description"), freeipa::Json("seeded"));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  EXPECT_EQ(Show("Seeded").description, "seeded");
}

TEST_P(PolicyRuleTest, GoneOnTheServer) {
  ws->WriteConfig(Rule("r1"));
  Must({"apply"});
  // Deleted behind Terraform's back, so the refresh must drop the instance from the state instead
  // of failing.
  kind().del(*sim, "r1");
  Must({"refresh"});
  EXPECT_FALSE(ws->InState(Addr()));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr(kind().not_found_log));

  // Gone between the refresh and the delete: deleted all the same.
  Must({"apply"});
  kind().del(*sim, "r1");
  // Without -refresh=false the destroy would first read the rule, drop it from the state and have
  // nothing left to delete. This way the delete is sent for a missing rule and must still count as
  // done.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

TEST_P(PolicyRuleTest, FailedDisableAfterTheAddTaintsTheRule) {
  const std::string disable = kind().type == "freeipa_sudo_rule" ? "sudorule_disable" : "hbacrule_disable";
  // Only the disable command gets this error, so the add before it goes through. The second apply
  // below sends the disable again and expects it to work, so it relies on the fault being spent by
  // then.
  sim->Fault(R"({"kind": "rpc_body", "method": ")" + disable +
             R"(", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", \"message\": \"boom\"}}"})");
  ws->WriteConfig(Rule("r1", "  enabled = false\n"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error disabling freeipa"));
  EXPECT_TRUE(ws->Tainted(Addr()));
  // The state holds what the server has after the add, not the false that was configured.
  EXPECT_EQ(ws->Attr(Addr(), "enabled"), freeipa::Json(true));

  r = Must({"apply"});
  // A tainted instance is replaced, not updated, hence one added and one destroyed; this time the
  // disable succeeds.
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_EQ(Show("r1").enabled, false);
}

TEST_P(PolicyRuleTest, DataSourceAtPlanAndAtApplyAndMissing) {
  kind().seed(*sim, "seeded");
  const std::string ds = "data \"" + kind().type + "\"";
  // "seeded" has a literal name and exists already, so it can be read while planning. "managed"
  // takes its name from a resource that this same apply creates, so its read has to wait for that
  // resource.
  ws->WriteConfig(Rule("managed", "  usercategory = \"all\"\n") + ds + R"( "seeded" {
  name = "seeded"
}
)" + ds + " \"managed\" {\n  name = " + Addr() + ".name\n}\n");
  HostRun r = Must({"apply"});
  const std::string seeded = "data." + kind().type + ".seeded";
  const std::string managed = "data." + kind().type + ".managed";
  EXPECT_THAT(r.out, HasSubstr(seeded + ": Read complete [id=seeded]"));
  EXPECT_THAT(r.out, HasSubstr(managed + ": Reading..."));
  EXPECT_EQ(ws->Attr(seeded, "description"), freeipa::Json("seeded"));
  EXPECT_EQ(ws->Attr(seeded, "enabled"), freeipa::Json(true));
  EXPECT_EQ(ws->Attr(seeded, "member_user"), freeipa::Json(freeipa::Json::Array{freeipa::Json("admin")}));
  EXPECT_EQ(ws->Attr(managed, "usercategory"), freeipa::Json("all"));
  // A rule without members gives null, not an empty list.
  EXPECT_EQ(ws->Attr(managed, "member_user"), freeipa::Json());

  ws->WriteConfig(ds + " \"ghost\" {\n  name = \"ghost\"\n}\n");
  // A missing rule is an error for a data source, whereas a resource in the same position is
  // dropped from the state.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001)"));
}

INSTANTIATE_TEST_SUITE_P(Rules, PolicyRuleTest, ::testing::Values(kHbac, kSudo),
                         [](const auto& info) { return info.param.type == "freeipa_sudo_rule" ? "Sudo" : "Hbac"; });

using SudoRuleOrderTest = SimTest;

// Empty both when the rule has no order and when the show fails.
std::optional<int64_t> OrderOnServer(const Sim& sim, const std::string& name) {
  freeipa::SudoruleShowArgs args{.Cn = name};
  auto res = sim.Admin()->SudoruleShow(&args);
  return res.ok() ? res->Result.Sudoorder : std::nullopt;
}

TEST_F(SudoRuleOrderTest, SetChangedAndClearedOnTheServer) {
  // The rounds share one workspace and one rule, so their order matters: the first creates it with
  // 10, the second updates it to the largest 32-bit value, and the last drops the line, which
  // tests clearing only because a value was set before.
  for (const auto& [order, want] : std::vector<std::pair<std::string, std::optional<int64_t>>>{
           {"10", 10}, {"2147483647", 2147483647}, {"", std::nullopt}}) {
    SCOPED_TRACE(order);
    ws->WriteConfig(R"(resource "freeipa_sudo_rule" "r" {
  name = "r1"
)" + (order.empty() ? "" : "  order = " + order + "\n") + "}\n");
    Must({"apply"});
    EXPECT_EQ(OrderOnServer(*sim, "r1"), want);
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes."));
  }
}

// Covers both ways an order too large can arrive. 2147483648 is one more than the largest signed
// 32-bit value, 2147483647.
TEST_F(SudoRuleOrderTest, OutsideThe32BitRange) {
  // In the configuration: refused before anything reaches the server.
  ws->WriteConfig(R"(resource "freeipa_sudo_rule" "r" {
  name = "r1"
  order = 2147483648
}
)");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("cannot be represented as a 32-bit integer"));
  EXPECT_TRUE(sim->Requests("sudorule_add").empty());

  // On the server: the read names the attribute instead of storing a
  // wrapped value.
  ws->WriteConfig(R"(resource "freeipa_sudo_rule" "r" {
  name = "r1"
  order = 1
}
)");
  Must({"apply"});
  freeipa::SudoruleModArgs args{.Cn = "r1"};
  freeipa::SudoruleModOptionalArgs opt;
  // Set past the provider, straight on the server. Cut to 32 bits, 5000000000 would become
  // 5000000000 - 4294967296 = 705032704, a believable but wrong order.
  opt.Sudoorder = int64_t{5000000000};
  ASSERT_TRUE(sim->Admin()->SudoruleMod(&args, &opt).ok());
  // The plan refreshes the rule first, and it is this read that fails.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("The server's order 5000000000 does not fit a 32-bit integer."));
}

}  // namespace
}  // namespace brackenfold::e2e
