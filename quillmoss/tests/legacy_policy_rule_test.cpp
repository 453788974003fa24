// freeipa_hbac_policy and freeipa_sudo_rule end to end: the twins behave
// alike, so one table runs both.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

struct Twin {
  std::string type;
  std::string command;  // "hbacrule" or "sudorule"
  std::string extra;    // a category only this rule has
};

// The rule as the server holds it: its flag, description and categories.
freeipa::Result<freeipa::Json> ShowRule(const Sim& sim, const Twin& t, const std::string& cn) {
  if (t.command == "hbacrule") {
    freeipa::HbacruleShowArgs args{.Cn = cn};
    auto shown = sim.Admin()->HbacruleShow(&args, nullptr);
    if (!shown.ok()) return shown.status();
    const auto& r = shown->Result;
    return freeipa::Json(freeipa::Json::Object{{"enabled", freeipa::Json(r.Ipaenabledflag.value_or(false))},
                                               {"description", freeipa::Json(r.Description.value_or(""))},
                                               {"usercategory", freeipa::Json(r.Usercategory.value_or(""))}});
  }
  freeipa::SudoruleShowArgs args{.Cn = cn};
  auto shown = sim.Admin()->SudoruleShow(&args, nullptr);
  if (!shown.ok()) return shown.status();
  const auto& r = shown->Result;
  return freeipa::Json(freeipa::Json::Object{{"enabled", freeipa::Json(r.Ipaenabledflag.value_or(false))},
                                             {"description", freeipa::Json(r.Description.value_or(""))},
                                             {"usercategory", freeipa::Json(r.Usercategory.value_or(""))}});
}

// Adds (or deletes) the rule behind Terraform's back.
freeipa::Status OnServer(const Sim& sim, const Twin& t, const std::string& cn, bool add) {
  if (t.command == "hbacrule") {
    freeipa::HbacruleAddArgs a{.Cn = cn};
    freeipa::HbacruleDelArgs d{.Cn = {cn}};
    return add ? sim.Admin()->HbacruleAdd(&a, nullptr).status() : sim.Admin()->HbacruleDel(&d, nullptr).status();
  }
  freeipa::SudoruleAddArgs a{.Cn = cn};
  freeipa::SudoruleDelArgs d{.Cn = {cn}};
  return add ? sim.Admin()->SudoruleAdd(&a, nullptr).status() : sim.Admin()->SudoruleDel(&d, nullptr).status();
}

class PolicyRuleTest : public SimTest, public ::testing::WithParamInterface<Twin> {
 protected:
  std::string Address() const { return GetParam().type + ".r"; }
  void Configure(const std::string& body) {
    ws->WriteConfig("resource \"" + GetParam().type + "\" \"r\" {\n  name = \"ops\"\n" + body + "}\n");
  }
};

TEST_P(PolicyRuleTest, CreateUpdateClearReplaceDestroy) {
  const Twin& t = GetParam();
  Configure("  description = \"Ops\"\n  enabled = false\n  usercategory = \"all\"\n  " + t.extra + " = \"all\"\n");
  Must({"apply"});
  auto rule = ShowRule(*sim, t, "ops");
  ASSERT_TRUE(rule.ok()) << rule.status().ToString();
  EXPECT_EQ(rule->as_object().at("enabled"), freeipa::Json(false));
  EXPECT_EQ(rule->as_object().at("usercategory"), freeipa::Json("all"));
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // Enabled again, description and categories taken out: cleared on the server.
  Configure("");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  rule = ShowRule(*sim, t, "ops");
  ASSERT_TRUE(rule.ok());
  EXPECT_EQ(rule->as_object().at("enabled"), freeipa::Json(true));
  EXPECT_EQ(rule->as_object().at("description"), freeipa::Json(""));
  EXPECT_EQ(rule->as_object().at("usercategory"), freeipa::Json(""));
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // A new name replaces the rule.
  ws->WriteConfig("resource \"" + t.type + "\" \"r\" {\n  name = \"ops2\"\n}\n");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(ShowRule(*sim, t, "ops").status().ToString(), HasSubstr("NotFound"));
  EXPECT_TRUE(ShowRule(*sim, t, "ops2").ok());

  Must({"destroy"});
  EXPECT_THAT(ShowRule(*sim, t, "ops2").status().ToString(), HasSubstr("NotFound"));
}

TEST_P(PolicyRuleTest, ImportGoneAndDestroyOfGoneRule) {
  ASSERT_TRUE(OnServer(*sim, GetParam(), "ops", true).ok());
  Configure("  description = \"Ops\"\n");
  Must({"import", Address(), "ops"});
  EXPECT_EQ(ws->Attr(Address(), "name"), freeipa::Json("ops"));
  // The imported rule is updated in place, never replaced.
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to change, 0 to destroy"));
  Must({"apply"});

  // Removed on the server: the plan creates it again.
  ASSERT_TRUE(OnServer(*sim, GetParam(), "ops", false).ok());
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add"));

  // Destroying a rule that is already gone succeeds (no refresh first).
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState(Address()));
}

INSTANTIATE_TEST_SUITE_P(Twins, PolicyRuleTest,
                         ::testing::Values(Twin{"freeipa_hbac_policy", "hbacrule", "servicecategory"},
                                           Twin{"freeipa_sudo_rule", "sudorule", "commandcategory"}),
                         [](const auto& info) { return info.param.command; });

using SudoRuleTest = SimTest;

// A configured 0 is an order; a removed order is cleared on the server.
TEST_F(SudoRuleTest, OrderChangesInPlaceAndIsCleared) {
  auto configure = [&](const std::string& order_line) {
    ws->WriteConfig("resource \"freeipa_sudo_rule\" \"r\" {\n  name = \"ops\"\n" + order_line + "}\n");
  };
  auto order = [&]() -> std::optional<int64_t> {
    freeipa::SudoruleShowArgs args{.Cn = "ops"};
    auto shown = sim->Admin()->SudoruleShow(&args, nullptr);
    EXPECT_TRUE(shown.ok());
    return shown.ok() ? shown->Result.Sudoorder : std::nullopt;
  };
  configure("  order = 5\n");
  Must({"apply"});
  EXPECT_EQ(order(), 5);
  configure("  order = 0\n");
  Must({"apply"});
  EXPECT_EQ(order(), 0);
  configure("  order = 7\n");
  Must({"apply"});
  EXPECT_EQ(order(), 7);

  configure("");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(order(), std::nullopt);
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
  // The state holds no order, as planned, so an order 0 configured later
  // is a change that reaches the server.
  EXPECT_EQ(ws->Attr("freeipa_sudo_rule.r", "order"), freeipa::Json());
  configure("  order = 0\n");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(order(), 0);
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

}  // namespace
}  // namespace quillmoss::e2e
