// The host's configuration check and plan rules, without a server.
#include <gtest/gtest.h>

#include "quillmoss/internal/resources/host_plan.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/tests/resource_driver.h"

namespace quillmoss {
namespace {

using testkit::Attrs;
using testkit::B;
using testkit::S;
using testkit::Texts;

// The text is the warning's summary and detail joined by a colon, as Lines() gives it. It repeats
// constants of host_plan.cpp, so a change of wording there has to be made here too.
constexpr const char* kW1 =
    "Attribute modification considerations: Removing “userpassword” attribute will not effectively delete the "
    "enrollment password from the host in FreeIPA. It will only be removed from Terraform state.";
// Expected when "random" itself changes to anything but true and no user password takes over; the
// text above is for a dropped password while "random" stays as it was.
constexpr const char* kW2 =
    "Attribute modification considerations: Unsetting (removing or setting to false) “random” attribute will not "
    "effectively delete the enrollment password from the host in FreeIPA. It will only be removed from Terraform "
    "state.";

// Calls the host's validation and plan rules directly. The provider's lookup function answers
// nothing for any name, and no test here creates a client or sends a request.
class HostPlanTest : public ::testing::Test {
 protected:
  HostPlanTest()
      : provider([](const std::string&) { return std::optional<std::string>(); }), host(NewHost(provider)) {}

  // The plan the framework proposes for `config`: computed attributes
  // still to be decided are unknown.
  tf::Value Proposed(const Attrs& config) const {
    // "randompassword" is unknown in every proposal, even over a prior state that holds one. A
    // test that sees "gen-1" in the result therefore knows ModifyHostPlan carried it over.
    Attrs plan = config;
    plan["randompassword"] = tf::Value::Unknown(tf::Type::String());
    // Only a missing key becomes unknown. An empty set counts as configured and goes into the plan
    // as it is.
    if (!plan.count("managedby_hosts")) plan["managedby_hosts"] = tf::Value::Unknown(tf::Type::Set(tf::Type::String()));
    return host.Object(plan);
  }

  // Must stay declared before `host`: members are built in this order, and NewHost takes the
  // provider.
  Provider provider;
  testkit::ResourceDriver host;
};

TEST_F(HostPlanTest, ConfigurationCheck) {
  struct Case {
    const char* name;
    Attrs config;
    const char* refusal;  // the detail; null: accepted
    // Null when the refusal concerns the configuration as a whole; the expected summary is chosen
    // by it too.
    const char* attribute = nullptr;
  };
  constexpr const char* kRandomWithPassword = "“userpassword” must not be set when “random” is set to true.";
  constexpr const char* kEmptyManager = "“managedby_hosts” must not hold an empty host name.";
  const tf::Value unknown_name = testkit::UnknownText();
  // A password still unknown is not null, so it clashes with "random" just as "pw" does. An
  // unknown manager name is skipped, since there is no text to check yet, while the names beside
  // it are still checked.
  const Case cases[] = {
      {"random with a password", {{"random", B(true)}, {"userpassword", S("pw")}}, kRandomWithPassword},
      {"random with a password still unknown", {{"random", B(true)}, {"userpassword", testkit::UnknownText()}},
       kRandomWithPassword},
      {"random false with a password", {{"random", B(false)}, {"userpassword", S("pw")}}, nullptr},
      {"random alone", {{"random", B(true)}}, nullptr},
      {"an empty managed-by host", {{"managedby_hosts", Texts({"bastion.example.test", ""})}}, kEmptyManager,
       "managedby_hosts"},
      {"a managed-by host with two final dots", {{"managedby_hosts", Texts({"ipa.example.test.."})}},
       "\"ipa.example.test..\" ends with dots, which FreeIPA's member commands take as part of the host name; "
       "write \"ipa.example.test\"",
       "managedby_hosts"},
      {"a managed-by host with one final dot, which goes before it is sent",
       {{"managedby_hosts", Texts({"ipa.example.test."})}}, nullptr},
      {"a managed-by host still unknown",
       {{"managedby_hosts", tf::Value::SetVal(tf::Type::String(), {S("bastion.example.test"), unknown_name})}},
       nullptr},
  };
  for (const auto& c : cases) {
    Attrs config = c.config;
    // Every case gets the same full name, so the check of "fqdn" adds no diagnostic of its own to
    // the count.
    config["fqdn"] = S("web1.example.test");
    auto diags = host.Validate(host.Object(config));
    if (!c.refusal) {
      // Accepted means no diagnostic of any kind, warnings included.
      EXPECT_TRUE(diags.empty()) << c.name;
      continue;
    }
    // Fatal, because the lines below index the first diagnostic. It also proves that one mistake
    // is reported once.
    ASSERT_EQ(diags.size(), 1u) << c.name;
    EXPECT_EQ(diags[0].summary, c.attribute ? "Invalid Attribute Value" : "Invalid configuration") << c.name;
    EXPECT_EQ(diags[0].detail, c.refusal) << c.name;
    EXPECT_EQ(diags[0].attribute.has_value(), c.attribute != nullptr) << c.name;
  }
}

TEST_F(HostPlanTest, PasswordCarryOverAndWarnings) {
  struct Case {
    const char* name;
    std::optional<Attrs> prior;  // none: a create
    Attrs config;
    // Text form keeps the quotes of a string, so "\"gen-1\"" is a value while <null> and <unknown>
    // are states of the attribute.
    std::string randompassword;  // planned, in text form
    std::vector<std::string> warnings;
  };
  const tf::Value stored = S("gen-1");
  // The branches of ModifyHostPlan in turn. "random turns true" finds false in the prior state, so
  // nothing is carried over and the proposal's unknown stays for apply to fill. "random absent to
  // false" warns although neither side is true, because null and false compare as different. With
  // "pw" configured the host still has a managed password, so turning "random" off warns of
  // nothing.
  const Case cases[] = {
      {"create with random", std::nullopt, {{"random", B(true)}}, "<unknown>", {}},
      {"create without random", std::nullopt, {}, "<null>", {}},
      {"create with random false", std::nullopt, {{"random", B(false)}}, "<null>", {}},
      {"random stays true, description changes",
       Attrs{{"random", B(true)}, {"randompassword", stored}},
       {{"random", B(true)}, {"description", S("new")}},
       "\"gen-1\"",
       {}},
      {"random turns true", Attrs{{"random", B(false)}}, {{"random", B(true)}}, "<unknown>", {}},
      {"random true to absent", Attrs{{"random", B(true)}, {"randompassword", stored}}, {}, "<null>", {kW2}},
      {"random absent to false", Attrs{}, {{"random", B(false)}}, "<null>", {kW2}},
      {"random false to absent", Attrs{{"random", B(false)}}, {}, "<null>", {kW2}},
      {"password dropped, random stays false",
       Attrs{{"random", B(false)}, {"userpassword", S("pw")}},
       {{"random", B(false)}},
       "<null>",
       {kW1}},
      {"password dropped, random stays absent", Attrs{{"userpassword", S("pw")}}, {}, "<null>", {kW1}},
      {"no password before or after", Attrs{}, {}, "<null>", {}},
      // Known only at apply (from another resource): the final plan may
      // carry a password or none, and nothing can be warned yet.
      {"create with random unknown", std::nullopt, {{"random", tf::Value::Unknown(tf::Type::Bool())}}, "<unknown>",
       {}},
      {"random true to unknown", Attrs{{"random", B(true)}, {"randompassword", stored}},
       {{"random", tf::Value::Unknown(tf::Type::Bool())}}, "<unknown>", {}},
      {"random absent to unknown", Attrs{}, {{"random", tf::Value::Unknown(tf::Type::Bool())}}, "<unknown>", {}},
      {"random true to absent while a password is set",
       Attrs{{"random", B(true)}, {"randompassword", stored}},
       {{"userpassword", S("pw")}},
       "<null>",
       {}},
  };
  for (const auto& c : cases) {
    Attrs config = c.config;
    config["fqdn"] = S("web1.example.test");
    // A null prior state is how a create looks to the plan rules; none of the warnings can apply
    // then.
    tf::Value prior = host.Null();
    if (c.prior) {
      Attrs p = *c.prior;
      p["fqdn"] = S("web1.example.test");
      // A stored state holds its managers, here the host itself, which is also what the plan falls
      // back to when the configuration names none.
      p["managedby_hosts"] = Texts({"web1.example.test"});
      prior = host.Object(p);
    }
    auto out = host.ModifyPlan(host.Object(config), Proposed(config), prior);
    EXPECT_EQ(out.Text("randompassword"), c.randompassword) << c.name;
    EXPECT_EQ(out.Lines(), c.warnings) << c.name;
    // These warnings concern the whole resource. One tied to an attribute would be the
    // enrolled-host warning, which must not appear without the private record.
    for (const auto& d : out.diags) EXPECT_FALSE(d.attribute.has_value()) << c.name;
  }
}

// The last read found the host enrolled: FreeIPA refuses a new one-time
// password on a modify and takes one on the add of a replacement. This
// plan call is also the one a `-replace` and destroy's first plan make, so
// an update in place is warned about, not refused.
TEST_F(HostPlanTest, NewPasswordForAnEnrolledHostWarnsUnlessReplaced) {
  struct Case {
    const char* name;
    Attrs config;
    const char* warned;  // the attribute warned about; null: no diagnostic
    // Whether the private state carries the record of an enrolled host; only the last case goes
    // without it.
    bool enrolled = true;
  };
  // "WEB1.example.test." and "web1.example.test" name one host, so the update is in place and
  // warns. A new name, or one still unknown, counts as a replacement, whose add accepts the
  // password.
  const Case cases[] = {
      {"a new password in place", {{"userpassword", S("Enrol-2")}}, "userpassword"},
      {"random turned on in place", {{"random", B(true)}}, "random"},
      {"a new password, the name in capitals", {{"fqdn", S("WEB1.example.test.")}, {"userpassword", S("Enrol-2")}},
       "userpassword"},
      {"a new password with a new name", {{"fqdn", S("web2.example.test")}, {"userpassword", S("Enrol-2")}}, nullptr},
      {"a new password with a name still unknown", {{"fqdn", testkit::UnknownText()}, {"userpassword", S("Enrol-2")}},
       nullptr},
      {"another change", {{"description", S("web")}}, nullptr},
      {"a host with a password staged", {{"userpassword", S("Enrol-2")}}, nullptr, false},
  };
  for (const auto& c : cases) {
    Attrs config = c.config;
    // Emplace leaves a case's own "fqdn" alone; an assignment would overwrite the renamed and
    // unknown ones.
    config.emplace("fqdn", S("web1.example.test"));
    // The prior state has neither "random" nor a password, so either one in the configuration
    // counts as a new password.
    const tf::Value prior = host.Object({{"fqdn", S("web1.example.test")}, {"managedby_hosts", Texts({"web1.example.test"})}});
    fw::PrivateState private_state;
    if (c.enrolled) {
      // Stands in for an earlier read that found the host enrolled. SetKey returns its
      // diagnostics, empty on success.
      ASSERT_TRUE(private_state.SetKey(kEnrolledKey, "true").empty());
    }
    auto out = host.ModifyPlan(host.Object(config), Proposed(config), prior, private_state);
    if (!c.warned) {
      EXPECT_TRUE(out.diags.empty()) << c.name << ::testing::PrintToString(out.Lines());
      continue;
    }
    ASSERT_EQ(out.diags.size(), 1u) << c.name << ::testing::PrintToString(out.Lines());
    // An error would make ModifyHostPlan return before it writes the plan, and so block
    // replacements and destroys that are fine.
    EXPECT_EQ(out.diags[0].severity, tf::Severity::kWarning) << c.name;
    EXPECT_EQ(out.diags[0].summary, "Password cannot be set on enrolled host") << c.name;
    EXPECT_EQ(out.diags[0].attribute, std::optional<tf::Path>(tf::Path::Root(c.warned))) << c.name;
    // The advice must name the attribute that caused the warning, so that it can be copied into
    // the configuration.
    EXPECT_NE(out.diags[0].detail.find("ignore_changes = [" + std::string(c.warned) + "]"), std::string::npos)
        << c.name;
    // The plan was still written, so apply can go on after the warning.
    EXPECT_FALSE(out.state.is_null()) << c.name;
  }
}

TEST_F(HostPlanTest, ManagedByHostsDefaultToTheHostItself) {
  const Attrs own{{"fqdn", S("web1.example.test")}};
  auto planned = host.ModifyPlan(host.Object(own), Proposed(own), host.Null());
  // The default is built from the planned name, not read from a server.
  EXPECT_EQ(planned.Text("managedby_hosts"), "[\"web1.example.test\"]");

  // An empty set is configured, not absent.
  const Attrs none{{"fqdn", S("web1.example.test")}, {"managedby_hosts", Texts({})}};
  planned = host.ModifyPlan(host.Object(none), Proposed(none), host.Null());
  // Falling back to the host itself here would make it impossible to ask for no managers at all.
  EXPECT_EQ(planned.Text("managedby_hosts"), "[]");

  const Attrs other{{"fqdn", S("web1.example.test")}, {"managedby_hosts", Texts({"web2.example.test"})}};
  planned = host.ModifyPlan(host.Object(other), Proposed(other), host.Null());
  EXPECT_EQ(planned.Text("managedby_hosts"), "[\"web2.example.test\"]");
}

TEST_F(HostPlanTest, DestroyPlanIsLeftAlone) {
  auto prior = host.Object({{"fqdn", S("web1.example.test")}, {"random", B(true)}, {"randompassword", S("x")}});
  // A null plan means destroy. The rules return before reading any model, so the generated
  // password in the prior state brings no warning as it goes.
  auto out = host.ModifyPlan(host.Null(), host.Null(), prior);
  EXPECT_TRUE(out.state.is_null());
  EXPECT_TRUE(out.diags.empty());
}

}  // namespace
}  // namespace quillmoss
