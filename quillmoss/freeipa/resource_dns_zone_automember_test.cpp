/*
 * Drives the DNS zone and automember rule resources through the legacy driver against a simulated
 * FreeIPA server, checking both the state that comes back and the options of the last request sent
 * for a command. The fixture brings up the simulator before it configures the driver. Within a
 * test, the state returned by one step is the prior state of a later one, so the steps depend on
 * their order. A second, direct client creates the groups the rules refer to, or reads back what
 * the server really stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmoss/tests/legacy_driver.h"

namespace quillmoss::legacyipa::testing {
namespace {

using ::testing::HasSubstr;
using Attrs = std::map<std::string, tf::Value>;

const char kZone[] = "freeipa_dns_zone";
const char kRule[] = "freeipa_automemberadd";

class ZoneAndRuleTest : public SimTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside the base SetUp returns from that function alone; the wrapper stops
    // this one too, before it configures the driver.
    ASSERT_NO_FATAL_FAILURE(SimTest::SetUp());
    ASSERT_FALSE(driver_.Configure(Block()).has_error());
  }
  // The null prior state, typed for the resource, makes the apply a creation. Attributes a test
  // leaves out of `config` count as not configured.
  Step Create(const char* type, const Attrs& config) {
    return driver_.Apply(type, tf::Value::Null(driver_.TypeOf(type)), config);
  }
  LegacyDriver driver_;
};

TEST_F(ZoneAndRuleTest, ZoneIdentifierClearingAndSwitchingOff) {
  Step created = Create(kZone, {{"zone_name", S("Example.TEST")}, {"ttl", N(300)}, {"default_ttl", N(600)},
                                {"admin_email_address", S("ops@example.test")}, {"disable_zone", B(true)}});
  // The streamed text is evaluated just when the assertion fails, so `diags[0]` is not touched on
  // an empty list.
  ASSERT_FALSE(created.diags.has_error()) << created.diags[0].summary;
  EXPECT_EQ(*created.state.attribute("id"), S("example.test."));  // the server's form of the name
  EXPECT_EQ(*created.state.attribute("disable_zone"), B(true));
  // Disabling is a command of its own after the add, and it carries the server's name, not the
  // configured "Example.TEST".
  EXPECT_EQ(LastOptions("dnszone_disable").as_object().at("idnsname"), freeipa::Json("example.test."));

  // Taking values out: a removed TTL is cleared, where a configured 0 is a
  // TTL; the administrator goes back to FreeIPA's own address.
  ClearLog();
  // The name keeps its first spelling, so the differences are the removed ttl, administrator and
  // disable_zone, and default_ttl going from 600 to 0.
  Step cleared = driver_.Apply(kZone, created.state, {{"zone_name", S("Example.TEST")}, {"default_ttl", N(0)}});
  ASSERT_FALSE(cleared.diags.has_error()) << cleared.diags[0].summary;
  auto sent = LastOptions("dnszone_mod").as_object();
  // These checks belong together: the cleared TTL travels as an empty assignment in `setattr`,
  // with no typed option beside it, while the 0 stays a typed number.
  EXPECT_FALSE(sent.contains("dnsttl"));
  EXPECT_EQ(sent.at("setattr"), freeipa::Json(freeipa::Json::Array{freeipa::Json("dnsttl=")}));
  EXPECT_EQ(sent.at("dnsdefaultttl"), freeipa::Json(0));
  EXPECT_EQ(sent.at("idnssoarname"), freeipa::Json("hostmaster"));
  {
    freeipa::Transport::Options options;
    options.insecure_skip_verify = true;
    auto admin = freeipa::Connect(sim_->addr(), freeipa::Transport::Create(options), "admin", "Secret123");
    ASSERT_TRUE(admin.ok());
    freeipa::DnszoneShowArgs args;
    freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json("example.test.")};
    auto shown = (*admin)->DnszoneShow(&args, &opt);
    ASSERT_TRUE(shown.ok()) << shown.status().ToString();
    // Reading the stored zone tells the two cases apart: no value at all against a present 0.
    EXPECT_EQ(shown->Result.Dnsttl, std::nullopt);
    EXPECT_EQ(shown->Result.Dnsdefaultttl, std::optional<int64_t>(0));
  }
  // Dropping disable_zone from the configuration counts as false, so the zone disabled at creation
  // has to be enabled again.
  EXPECT_EQ(LastOptions("dnszone_enable").as_object().at("idnsname"), freeipa::Json("example.test."));
  EXPECT_EQ(*cleared.state.attribute("disable_zone"), B(false));

  // Import by name fills "zone_name", so the configuration does not replace it.
  Step imported = driver_.Import(kZone, "example.test.");
  ASSERT_FALSE(imported.diags.has_error());
  EXPECT_EQ(*imported.state.attribute("zone_name"), S("example.test."));

  // Both destroys get the same prior state, so the second one names a zone the server no longer
  // has and must still succeed.
  ASSERT_FALSE(driver_.Destroy(kZone, cleared.state).diags.has_error());
  Step again = driver_.Destroy(kZone, cleared.state);  // already gone
  EXPECT_FALSE(again.diags.has_error());
}

TEST_F(ZoneAndRuleTest, ZoneRepliesMissingWhatTheCallbacksNeed) {
  // The planted reply reports no error but holds little more than a name; the creation must fail
  // all the same. The reverse zone below relies on normal replies being back.
  sim_->Post("/_sim/fault", R"({"kind": "rpc_body", "method": "dnszone_add", "body": "{\"result\": {\"result\": {\"idnsname\": \"x\"}}, \"error\": null}"})");
  Step created = Create(kZone, {{"zone_name", S("lost.test")}});
  ASSERT_TRUE(created.diags.has_error());
  EXPECT_THAT(created.diags[0].summary, HasSubstr("Error creating freeipa dns zone"));

  // A reverse zone from an IPv4 network is named by the server.
  Step reverse = Create(kZone, {{"zone_name", S("192.0.2.0/24")}, {"is_reverse_zone", B(true)}});
  ASSERT_FALSE(reverse.diags.has_error()) << reverse.diags[0].summary;
  // The /24 keeps three octets, 192.0.2, which reversed and suffixed give 2.0.192.in-addr.arpa.
  EXPECT_EQ(*reverse.state.attribute("id"), S("2.0.192.in-addr.arpa."));
  EXPECT_FALSE(LastOptions("dnszone_add").as_object().contains("idnsname"));
}

TEST_F(ZoneAndRuleTest, RuleTypeReplacesAndImportFindsTheType) {
  freeipa::Transport::Options options;
  options.insecure_skip_verify = true;
  auto admin = freeipa::Connect(sim_->addr(), freeipa::Transport::Create(options), "admin", "Secret123");
  ASSERT_TRUE(admin.ok());
  // FreeIPA accepts an automember rule only for an existing target, so a group and a host group
  // share the name "devs" from the start.
  freeipa::GroupAddArgs group{.Cn = "devs"};
  ASSERT_TRUE((*admin)->GroupAdd(&group, nullptr).ok());
  freeipa::HostgroupAddArgs hostgroup{.Cn = "devs"};
  ASSERT_TRUE((*admin)->HostgroupAdd(&hostgroup, nullptr).ok());

  Step created = Create(kRule, {{"name", S("devs")}, {"type", S("group")}, {"description", S("d")}});
  ASSERT_FALSE(created.diags.has_error()) << created.diags[0].summary;

  // One rule of the name: the import finds its type.
  Step imported = driver_.Import(kRule, "devs");
  ASSERT_FALSE(imported.diags.has_error()) << imported.diags[0].summary;
  EXPECT_EQ(*imported.state.attribute("type"), S("group"));
  EXPECT_EQ(*imported.state.attribute("name"), S("devs"));

  // Another type is another rule: replaced, not updated.
  const tf::Type type = driver_.TypeOf(kRule);
  // The arguments run prior state, proposed state, configuration. This only plans, so the group
  // rule survives for the steps below.
  auto plan = driver_.server().PlanResourceChange(
      {kRule, Wire(created.state, type),
       Wire(Object(type, {{"id", S("devs")}, {"name", S("devs")}, {"type", S("hostgroup")}}), type),
       Wire(Object(type, {{"name", S("devs")}, {"type", S("hostgroup")}}), type), ""});
  EXPECT_FALSE(plan.requires_replace.empty());

  // Rules of both types under one name: the import cannot choose.
  Step second = Create(kRule, {{"name", S("devs")}, {"type", S("hostgroup")}});
  ASSERT_FALSE(second.diags.has_error());
  // The import that worked above now fails, because "devs" alone no longer settles the type.
  Step ambiguous = driver_.Import(kRule, "devs");
  ASSERT_TRUE(ambiguous.diags.has_error());
  EXPECT_THAT(ambiguous.diags[0].summary, HasSubstr("both a group and a hostgroup automember rule"));

  // Clearing the description sends "".
  Step cleared = driver_.Apply(kRule, created.state, {{"name", S("devs")}, {"type", S("group")}});
  ASSERT_FALSE(cleared.diags.has_error()) << cleared.diags[0].summary;
  EXPECT_EQ(LastOptions("automember_mod").as_object().at("description"), freeipa::Json(""));
}

}  // namespace
}  // namespace quillmoss::legacyipa::testing
