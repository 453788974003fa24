// freeipa_sudo_rule_option end to end.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Only Addr uses this constant. OptionConfig spells the type out itself, so the two have to be
// changed together.
constexpr const char* kType = "freeipa_sudo_rule_option";

// Creates a rule outside Terraform, with the given options if there are any. A failed ASSERT
// returns from this helper alone: the test is marked as failed, but its body runs on after the
// call.
void AddRule(const Sim& sim, const std::string& cn, std::vector<std::string> options = {}) {
  freeipa::SudoruleAddArgs args{.Cn = cn};
  auto r = sim.Admin()->SudoruleAdd(&args);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
  // With no options to add, the second call is skipped rather than sent with an empty list.
  if (options.empty()) return;
  freeipa::SudoruleAddOptionArgs opt{.Cn = cn, .Ipasudoopt = std::move(options)};
  auto o = sim.Admin()->SudoruleAddOption(&opt);
  ASSERT_TRUE(o.ok()) << o.status().ToString();
}

void RemoveOption(const Sim& sim, const std::string& cn, const std::string& option) {
  freeipa::SudoruleRemoveOptionArgs args{.Cn = cn, .Ipasudoopt = {option}};
  auto r = sim.Admin()->SudoruleRemoveOption(&args);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

void DeleteRule(const Sim& sim, const std::string& cn) {
  freeipa::SudoruleDelArgs args{.Cn = {cn}};
  auto r = sim.Admin()->SudoruleDel(&args);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

// Reads the rule's options from the server. ASSERT cannot be used in a function that returns a
// value, so a failed call is recorded by EXPECT and gives an empty list. A rule without options
// gives an empty list too, but records no failure.
std::vector<std::string> Options(const Sim& sim, const std::string& cn) {
  freeipa::SudoruleShowArgs args{.Cn = cn};
  freeipa::SudoruleShowOptionalArgs opt{.All = true};
  auto r = sim.Admin()->SudoruleShow(&args, &opt);
  EXPECT_TRUE(r.ok()) << r.status().ToString();
  return r.ok() && r->Result.Ipasudoopt ? *r->Result.Ipasudoopt : std::vector<std::string>{};
}

// The values go in unescaped, so a quote or backslash in a rule or option would break the block.
// The label must be the one later passed to Addr.
std::string OptionConfig(const std::string& label, const std::string& rule, const std::string& option) {
  return "resource \"freeipa_sudo_rule_option\" \"" + label + "\" {\n  name   = \"" + rule + "\"\n  option = \"" +
         option + "\"\n}\n";
}

std::string Addr(const std::string& label) { return std::string(kType) + "." + label; }

// Every test starts with "web/ops" holding "requiretty" and with "db" holding nothing. An option
// that was there before Terraform shows whether a resource touches more than its own.
class SudoRuleOptionTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A "/" in the rule's name and in an option: both must survive the id.
    AddRule(*sim, "web/ops", {"requiretty"});
    AddRule(*sim, "db");
  }
};

TEST_F(SudoRuleOptionTest, LifecycleReplaceAndDestroy) {
  ws->WriteConfig(OptionConfig("path", "web/ops", "secure_path=/usr/bin:/bin") +
                  OptionConfig("auth", "web/ops", "!authenticate"));
  Must({"apply"});
  // The id is the rule, a code and the option, joined by slashes. Only the rule's own slash is
  // escaped, so "web/ops" becomes "web%2Fops"; the option comes last, so its slashes can stand as
  // they are.
  EXPECT_EQ(ws->Attr(Addr("path"), "id"), freeipa::Json("web%2Fops/sro/secure_path=/usr/bin:/bin"));
  EXPECT_THAT(Options(*sim, "web/ops"),
              UnorderedElementsAre("requiretty", "secure_path=/usr/bin:/bin", "!authenticate"));
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Either attribute changed replaces the option; the old one comes off.
  ws->WriteConfig(OptionConfig("path", "web/ops", "secure_path=/sbin") + OptionConfig("auth", "db", "!authenticate"));
  r = Must({"apply"});
  // One resource changed its option and the other its rule, so each is destroyed and created once:
  // two of both.
  EXPECT_THAT(r.out, HasSubstr("2 added, 0 changed, 2 destroyed."));
  // Compared without order, since the two resources are independent and the test does not rely on
  // which is handled first.
  EXPECT_THAT(Options(*sim, "web/ops"), UnorderedElementsAre("requiretty", "secure_path=/sbin"));
  EXPECT_THAT(Options(*sim, "db"), ElementsAre("!authenticate"));
  EXPECT_EQ(ws->Attr(Addr("auth"), "id"), freeipa::Json("db/sro/!authenticate"));

  // Destroy takes off only the options it holds.
  Must({"destroy"});
  EXPECT_THAT(Options(*sim, "web/ops"), ElementsAre("requiretty"));
  EXPECT_THAT(Options(*sim, "db"), IsEmpty());
}

TEST_F(SudoRuleOptionTest, GoneOnTheServer) {
  ws->WriteConfig(OptionConfig("path", "web/ops", "secure_path=/sbin") + OptionConfig("auth", "db", "!authenticate"));
  Must({"apply"});

  // The option taken off outside Terraform, the other's rule deleted:
  // both leave the state, and the next apply puts the option back.
  RemoveOption(*sim, "web/ops", "secure_path=/sbin");
  DeleteRule(*sim, "db");
  Must({"refresh"});
  EXPECT_FALSE(ws->InState(Addr("path")));
  EXPECT_FALSE(ws->InState(Addr("auth")));
  // The "auth" block is left out because its rule "db" no longer exists, and creating an option on
  // a missing rule fails.
  ws->WriteConfig(OptionConfig("path", "web/ops", "secure_path=/sbin"));
  Must({"apply"});
  EXPECT_THAT(Options(*sim, "web/ops"), ElementsAre("requiretty", "secure_path=/sbin"));

  // Gone without a refresh: the option off the rule, and then the rule
  // itself; a destroy finishes either way.
  RemoveOption(*sim, "web/ops", "secure_path=/sbin");
  // Skipping the refresh keeps the resource in the state, so the provider's delete really runs
  // against an option that is no longer there.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Resources: 1 destroyed."));
  // Puts the option back on the rule and into the state, so that the second destroy has something
  // to delete.
  Must({"apply"});
  DeleteRule(*sim, "web/ops");
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Resources: 1 destroyed."));
}

TEST_F(SudoRuleOptionTest, ImportFillsTheNamesFromTheId) {
  // The name holds both a percent sign and a slash. The percent sign is escaped as well, giving
  // "100%25%2Fx", so that a literal "%" in a name cannot be mistaken for the start of an escape.
  AddRule(*sim, "100%/x", {"env_keep+=HOME", "secure_path=/usr/sbin"});
  ws->WriteConfig(OptionConfig("path", "100%/x", "secure_path=/usr/sbin"));
  Must({"import", Addr("path"), "100%25%2Fx/sro/secure_path=/usr/sbin"});
  EXPECT_EQ(ws->Attr(Addr("path"), "name"), freeipa::Json("100%/x"));
  EXPECT_EQ(ws->Attr(Addr("path"), "option"), freeipa::Json("secure_path=/usr/sbin"));
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // The option is compared exactly: another case or blanks is another
  // option.
  ws->WriteConfig(OptionConfig("path", "100%/x", "secure_path=/usr/sbin") +
                  OptionConfig("home", "100%/x", "ENV_KEEP+=HOME"));
  // This id is well formed and its rule exists, but the rule holds "env_keep+=HOME" in lower case.
  // The import therefore gets past parsing and fails on the lookup, with a different error from
  // the malformed ids below.
  r = MustFail({"import", Addr("home"), "100%25%2Fx/sro/ENV_KEEP+=HOME"});
  EXPECT_THAT(r.err, HasSubstr("Cannot import non-existent remote object"));
  // The trailing blank is part of the option and is not trimmed.
  r = MustFail({"import", Addr("home"), "100%25%2Fx/sro/env_keep+=HOME "});
  EXPECT_THAT(r.err, HasSubstr("Cannot import non-existent remote object"));

  // Ids that fail while being parsed, so it does not matter that no rule "web" exists. The last
  // one does have three parts, but the third is empty, which is reported as a missing member and
  // not as too few parts.
  struct Case {
    const char* id;
    const char* why;
  } malformed[] = {
      {"web/sro", "fewer than three parts"},
      {"web/xyz/opt", "unknown code \"xyz\""},
      {"web/sro/", "no member"},
  };
  for (const auto& c : malformed) {
    r = MustFail({"import", Addr("home"), c.id});
    EXPECT_THAT(r.err, HasSubstr(std::string("Error parsing ID of freeipa_sudo_rule_option: unable to determine "
                                             "sudo rule option ID ") +
                                 c.id + ": " + c.why +
                                 "; expected <sudo rule name>/<code>/<option>, the code one of sro"))
        << c.id;
  }
}

TEST_F(SudoRuleOptionTest, RefusedOptionFailsTheCreate) {
  ws->WriteConfig(OptionConfig("o", "nope", "!authenticate"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa sudo rule option: NotFound (4001): nope: sudo rule not found"));
  // A failed create must leave nothing in the state, or Terraform would go on to manage an option
  // that was never added.
  EXPECT_FALSE(ws->InState(Addr("o")));

  // An option the rule holds already (FreeIPA's DuplicateEntry) is there,
  // as the create wants it: the resource owns it, and its destroy takes it
  // off.
  ws->WriteConfig(OptionConfig("o", "web/ops", "requiretty"));
  Must({"apply"});
  EXPECT_TRUE(ws->InState(Addr("o")));
  EXPECT_THAT(Options(*sim, "web/ops"), ElementsAre("requiretty"));
  Must({"destroy"});
  // In the first test "requiretty" outlives the destroy because no resource held it; here one
  // does, so it goes.
  EXPECT_THAT(Options(*sim, "web/ops"), IsEmpty());
}

}  // namespace
}  // namespace brackenfold::e2e
