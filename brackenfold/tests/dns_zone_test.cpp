// freeipa_dns_zone and data.freeipa_dns_zone end to end.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Asks the simulated server directly, past the provider and its state, so a check on the answer
// shows what the server really holds. The Result is returned without an assertion because a failed
// lookup is also a valid outcome: the lifecycle test uses one to show that the old zone is gone.
freeipa::Result<freeipa::DnszoneShowResult> ShowZone(const Sim& sim, const std::string& zone) {
  freeipa::DnszoneShowArgs args;
  freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json(zone), .All = true};
  return sim.Admin()->DnszoneShow(&args, &opt);
}

// Creates a zone behind the provider's back, so that no state knows of it. ASSERT_TRUE needs a
// void function and leaves only this helper when it fails; the calling test carries on after the
// recorded failure.
void AddZone(const Sim& sim, freeipa::DnszoneAddOptionalArgs opt) {
  freeipa::DnszoneAddArgs args;
  auto r = sim.Admin()->DnszoneAdd(&args, &opt);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

void DeleteZone(const Sim& sim, const std::string& zone) {
  freeipa::DnszoneDelArgs args;
  // The name goes in as a list even for one zone, unlike the single value that the show and add
  // options take.
  freeipa::DnszoneDelOptionalArgs opt{.Idnsname = std::vector<freeipa::Json>{freeipa::Json(zone)}};
  auto r = sim.Admin()->DnszoneDel(&args, &opt);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

// Reply body with a null result and a filled error. Its name, code and message come back in the
// texts the tests expect, as "InternalError (903): boom", so a change here must be matched there.
constexpr const char* kInternalError =
    R"({"result": null, "error": {"code": 903, "name": "InternalError", "message": "boom"}})";

// Wraps kInternalError as a fault for one method. The body is itself JSON carried inside a JSON
// string, so each quote gets a backslash: {"result": null becomes {\"result\": null. Only quotes
// are escaped, so the body must hold no backslash or line break of its own.
std::string FaultFor(const std::string& method) {
  std::string body = kInternalError;
  std::string escaped;
  for (char c : body) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  // The raw literals stop just inside the opening quotes of the two values, and the next literal
  // supplies the closing ones. The method name is inserted unescaped, so it must be a plain word.
  return R"({"kind": "rpc_body", "method": ")" + method + R"(", "body": ")" + escaped + R"("})";
}

using DnsZoneTest = SimTest;

// Takes one zone through create, update in place, replacement, loss on the server and destroy.
// Each step starts from the state the step before it left, so the steps can't be reordered or run
// alone.
TEST_F(DnsZoneTest, LifecycleClearReplaceGoneAndDestroy) {
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name          = "Example.Test"
  disable_zone       = true
  ttl                = 300
  default_ttl        = 600
  bind_update_policy = "grant EXAMPLE.TEST krb5-self * A;"
  nsec3param_record  = "1 0 10 ab"
  zone_forwarders    = ["192.0.2.1", "192.0.2.2 port 5353"]
}
)");
  Must({"apply"});
  // The id is the server's form of the name: "Example.Test" becomes "example.test.", in lower case
  // with a closing dot. The add request checked below still carries the text as configured.
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "id"), freeipa::Json("example.test."));
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "computed_zone_name"), freeipa::Json("example.test."));
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "skip_overlap_check"), freeipa::Json(false));
  auto sent = sim->LastOptions("dnszone_add").as_object();
  EXPECT_EQ(sent.at("idnsname"), freeipa::Json("Example.Test"));
  // An option left out of the configuration reads as false in state but is not sent at all.
  EXPECT_FALSE(sent.contains("skip_overlap_check"));
  EXPECT_EQ(sent.at("idnsforwarders"),
            freeipa::Json(freeipa::Json::Array{"192.0.2.1", "192.0.2.2 port 5353"}));
  auto zone = ShowZone(*sim, "example.test.");
  ASSERT_TRUE(zone.ok()) << zone.status().ToString();
  EXPECT_EQ(zone->Result.Idnszoneactive, false);
  EXPECT_EQ(zone->Result.Dnsttl, 300);

  // With -detailed-exitcode a plan that finds changes exits with 2 instead of 0. An empty plan
  // here means that the mixed-case name and the other configured values compare equal to what the
  // server returned.
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Left out, the optional values are cleared on the server, not only in state.
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name   = "example.test."
  soa_refresh = 7200
}
)");
  r = Must({"apply"});
  // "Example.Test" and "example.test." name the same zone, so the new spelling alone must not
  // force a replacement; the one change is an update in place.
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  zone = ShowZone(*sim, "example.test.");
  ASSERT_TRUE(zone.ok());
  EXPECT_EQ(zone->Result.Idnssoarefresh, 7200);
  // With disable_zone left out, the zone that was created disabled is switched on again.
  EXPECT_EQ(zone->Result.Idnszoneactive, true);
  EXPECT_FALSE(zone->Result.Dnsttl);
  EXPECT_FALSE(zone->Result.Dnsdefaultttl);
  EXPECT_FALSE(zone->Result.Nsec3paramrecord);
  EXPECT_FALSE(zone->Result.Idnsforwarders);
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "ttl"), freeipa::Json());
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name = "other.test"
}
)");
  r = Must({"apply"});
  // A name that differs in more than spelling can't be changed in place: the old zone is deleted
  // and a new one made.
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_FALSE(ShowZone(*sim, "example.test.").ok());

  // Removed on the server: planned anew without an error.
  DeleteZone(*sim, "other.test.");
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("will be created"));

  // Gone already when destroyed: counts as deleted.
  r = Must({"destroy", "-refresh=false"});
  // The plan above saved nothing, so the zone is still in state, and -refresh=false keeps destroy
  // from noticing the loss first. The delete therefore runs against a zone that no longer exists.
  EXPECT_THAT(r.out, HasSubstr("Resources: 1 destroyed."));
}

// Both zones exist on the server before they are imported under its own names, while the
// configuration spells them differently: one without the closing dot, the other as a network.
// Neither difference may lead to a replacement.
TEST_F(DnsZoneTest, ImportPlansNoReplacement) {
  AddZone(*sim, {.Idnsname = freeipa::Json("example.test"), .Dnsttl = 900});
  AddZone(*sim, {.NameFromIP = "192.0.2.0/24"});
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "fwd" {
  zone_name = "example.test"
  ttl       = 900
}
resource "freeipa_dns_zone" "rev" {
  zone_name       = "192.0.2.0/24"
  is_reverse_zone = true
}
)");
  Must({"import", "freeipa_dns_zone.fwd", "example.test."});
  Must({"import", "freeipa_dns_zone.rev", "2.0.192.in-addr.arpa."});
  // Neither the add nor the configuration sets this value, so 3600 can only have been read from
  // the server during import.
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.fwd", "soa_refresh"), freeipa::Json(3600));
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.rev", "is_reverse_zone"), freeipa::Json(true));
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  // A replacement would count as one to add, so this backs up the check above. Updates in place
  // are allowed; the apply that follows carries them out before the last plan has to be empty.
  EXPECT_THAT(r.out, HasSubstr("0 to add"));
  Must({"apply"});
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// For a reverse zone the network is sent as name_from_ip and no idnsname goes with it. State then
// holds both forms: zone_name keeps the configured network, and id takes the name the server
// derived, with 198.51.100 reversed to 100.51.198.
TEST_F(DnsZoneTest, ReverseZoneFromNetwork) {
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "rev" {
  zone_name       = "198.51.100.0/24"
  is_reverse_zone = true
}
)");
  Must({"apply"});
  auto sent = sim->LastOptions("dnszone_add").as_object();
  EXPECT_EQ(sent.at("name_from_ip"), freeipa::Json("198.51.100.0/24"));
  EXPECT_FALSE(sent.contains("idnsname"));
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.rev", "id"), freeipa::Json("100.51.198.in-addr.arpa."));
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.rev", "zone_name"), freeipa::Json("198.51.100.0/24"));
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// A zone configured disabled whose disabling or opening call is refused
// stays in state, marked for replacement, instead of being created twice;
// the error says what FreeIPA holds.
TEST_F(DnsZoneTest, FailedCallAfterCreateKeepsTheZoneTainted) {
  struct Case {
    const char* refused;
    const char* error;
  };
  // The two messages show the order of calls after the add. The zone starts out active but closed;
  // a refused dnszone_disable leaves it so. A refused dnszone_mod comes later, when the zone is
  // already disabled but allow_transfer has not yet been opened.
  for (const Case& c : {Case{"dnszone_disable",
                             "DNS zone disable/enable. Something went wrong: InternalError (903): boom; FreeIPA "
                             "holds the zone active, closed to queries, transfers and updates"},
                        Case{"dnszone_mod",
                             "Error update freeipa dns zone: InternalError (903): boom; FreeIPA holds the zone "
                             "disabled, closed to queries, transfers and updates"}}) {
    SCOPED_TRACE(c.refused);
    ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name      = "example.test"
  disable_zone   = true
  allow_transfer = "192.0.2.1;"
}
)");
    // The fault is spent on one call: the second apply makes the same call again and gets through.
    sim->Fault(FaultFor(c.refused));
    HostRun r = MustFail({"apply"});
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_TRUE(ws->Tainted("freeipa_dns_zone.z"));
    r = Must({"apply"});
    // A tainted resource is replaced, so the zone left by the failed run is destroyed and a fresh
    // one added, rather than a second add failing on the existing name.
    EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
    auto zone = ShowZone(*sim, "example.test.");
    ASSERT_TRUE(zone.ok());
    EXPECT_EQ(zone->Result.Idnszoneactive, false);
    // Both cases use the same zone name, so each has to leave the server and the state empty for
    // the next.
    Must({"destroy"});
  }
}

// A disable that fails holds back the changes that may open the zone, and
// the error says what is known: a refused disable left the zone active; a
// lost one may have disabled it.
TEST_F(DnsZoneTest, FailedDisableSaysWhetherTheZoneIsActive) {
  struct Case {
    const char* name;
    // Held as a string by value because FaultFor returns a temporary, which a pointer would
    // outlive.
    std::string fault;
    const char* error;
  };
  for (const Case& c : {Case{"refused", FaultFor("dnszone_disable"), "to a zone that is still active"},
                        Case{"lost", R"({"kind": "reset", "method": "dnszone_disable"})",
                             "to a zone that may still be active"}}) {
    SCOPED_TRACE(c.name);
    auto zone = [&](bool disabled, const char* transfer) {
      ws->WriteConfig(std::string("resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"example.test\"\n") +
                      "  disable_zone = " + (disabled ? "true" : "false") + "\n  allow_transfer = \"" + transfer +
                      "\"\n}\n");
    };
    zone(false, "none;");
    Must({"apply"});
    // Disabling the zone and opening its transfers are asked for in one apply, so the order
    // matters: the disable has to go first, and its failure is what the error reports.
    zone(true, "any;");
    sim->Fault(c.fault);
    HostRun r = MustFail({"apply"});
    EXPECT_THAT(r.err, HasSubstr(c.error));
    Must({"destroy"});
  }
}

// FreeIPA refuses to clear either SOA name: a removed name server is left
// to the server, a removed mailbox goes back to FreeIPA's default. A name
// server that does not resolve yet is taken when the check is skipped.
TEST_F(DnsZoneTest, SoaNamesChangedAndRemoved) {
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name                = "example.test"
  authoritative_nameserver = "ns1.example.test."
  skip_nameserver_check    = true
  admin_email_address      = "admin.example.test."
}
)");
  Must({"apply"});
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name                = "example.test"
  authoritative_nameserver = "ns2.example.test."
  skip_nameserver_check    = true
  admin_email_address      = "admin.example.test."
}
)");
  Must({"apply"});
  // The configured skip_nameserver_check reaches the server as the force option, on an update as
  // well as on an add.
  EXPECT_EQ(sim->LastOptions("dnszone_mod").as_object().at("force"), freeipa::Json(true));
  auto zone = ShowZone(*sim, "example.test.");
  ASSERT_TRUE(zone.ok()) << zone.status().ToString();
  // The server returns a DNS name as a list of one object keyed by __dns_name__, not as plain
  // text.
  EXPECT_EQ(zone->Result.Idnssoamname, freeipa::Json(freeipa::Json::Array{freeipa::Json(freeipa::Json::Object{
                                           {"__dns_name__", freeipa::Json("ns2.example.test.")}})}));

  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name = "example.test"
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  auto sent = sim->LastOptions("dnszone_mod").as_object();
  // Removing both settings gives two different results in one request: the name server is not
  // mentioned, while the mailbox is sent as an explicit "hostmaster", relative to the zone and so
  // without a closing dot.
  EXPECT_FALSE(sent.contains("idnssoamname"));
  EXPECT_EQ(sent.at("idnssoarname"), freeipa::Json("hostmaster"));
  zone = ShowZone(*sim, "example.test.");
  ASSERT_TRUE(zone.ok()) << zone.status().ToString();
  EXPECT_EQ(zone->Result.Idnssoarname, freeipa::Json(freeipa::Json::Array{freeipa::Json(freeipa::Json::Object{
                                           {"__dns_name__", freeipa::Json("hostmaster")}})}));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// An add whose reply does not name the zone in FreeIPA's form still made
// the zone: it is looked up and kept in state, tainted, with the error.
TEST_F(DnsZoneTest, CreatedZoneWithUnreadableNameIsKept) {
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name = "Example.Test"
}
)");
  // The show before the add finds no zone; the add reaches the server, its
  // reply does not decode.
  sim->Fault(R"({"kind": "rpc_body", "method": "dnszone_show", "body": "{\"result\": null, \"error\": {\"code\": 4001, \"name\": \"NotFound\", \"message\": \"example.test.: DNS zone not found\", \"data\": {}}}"})");
  // The zone is put on the server by hand to play the part of an add that worked. The show fault
  // set above hides it from the provider's first lookup, so the provider goes on to its own add
  // and meets the unusable reply set below.
  freeipa::DnszoneAddOptionalArgs added;
  added.Idnsname = freeipa::Json("example.test");
  AddZone(*sim, added);
  // Here idnsname is a bare string instead of the object form. The four SOA numbers are filled in,
  // which leaves the name as the field the error has to point at.
  sim->Fault(R"({"kind": "rpc_body", "method": "dnszone_add", "body": "{\"result\": {\"result\": {\"idnsname\": \"example.test.\", \"idnssoarefresh\": [\"3600\"], \"idnssoaretry\": [\"900\"], \"idnssoaexpire\": [\"1209600\"], \"idnssoaminimum\": [\"3600\"]}, \"value\": null, \"summary\": null}, \"error\": null}"})");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("idnsname"));
  // The reply gave no usable name, so this id comes from a lookup made after the add; the show
  // fault was already spent on the first one.
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "id"), freeipa::Json("example.test."));
  EXPECT_TRUE(ws->Tainted("freeipa_dns_zone.z"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// FreeIPA stores an e-mail address as a mailbox name and address lists in
// canonical form; the configured text that means the same stays.
TEST_F(DnsZoneTest, ValuesFreeIPANormalizesSettle) {
  ws->WriteConfig(R"(
resource "freeipa_dns_zone" "z" {
  zone_name           = "example.test"
  admin_email_address = "first.last@example.test"
  allow_query         = "192.0.2.0/24; 2001:DB8::/32"
  allow_transfer      = "2001:DB8::1;"
}
)");
  Must({"apply"});
  auto zone = ShowZone(*sim, "example.test.");
  ASSERT_TRUE(zone.ok()) << zone.status().ToString();
  EXPECT_EQ(zone->Result.Idnsallowquery, freeipa::OptionalText(std::string("192.0.2.0/24;2001:db8::/32;")));
  // In a mailbox name the @ becomes a dot, so the dot inside "first.last" needs a backslash to
  // stay part of the first label. The C++ literal doubles it; the stored value has one.
  EXPECT_EQ(zone->Result.Idnssoarname, freeipa::Json(freeipa::Json::Array{freeipa::Json(freeipa::Json::Object{
                                           {"__dns_name__", freeipa::Json("first\\.last.example.test")}})}));
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  // State keeps the address as written; storing the server's form instead would show up as a
  // change against the configuration.
  EXPECT_EQ(ws->Attr("freeipa_dns_zone.z", "admin_email_address"), freeipa::Json("first.last@example.test"));
}

// The zone does exist, so the failure comes from the form of the reply alone. The plan is enough
// to trigger it, because a data source whose arguments are all known is read while planning.
TEST_F(DnsZoneTest, NameNotInObjectFormIsAClientError) {
  AddZone(*sim, {.Idnsname = freeipa::Json("example.test")});
  ws->WriteConfig(R"(
data "freeipa_dns_zone" "z" {
  zone_name = "example.test"
}
)");
  sim->Fault(R"({"kind": "rpc_body", "method": "dnszone_show", "body": "{\"result\": {\"result\": {\"idnsname\": \"example.test.\", \"idnssoarefresh\": [\"1\"], \"idnssoaretry\": [\"1\"], \"idnssoaexpire\": [\"1\"], \"idnssoaminimum\": [\"1\"]}, \"value\": null, \"summary\": null}, \"error\": null}"})");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Client Error"));
  EXPECT_THAT(r.err, HasSubstr("idnsname"));
}

// Covers the two moments a data source can be read. "existing" has a fixed name and can be read at
// plan; "created" takes its name from a computed attribute, unknown until the resource is made, so
// it has to wait for the apply.
TEST_F(DnsZoneTest, DataSourceAtPlanAtApplyAndMissing) {
  AddZone(*sim, {.Idnsname = freeipa::Json("example.test"), .Dnsttl = 900, .Idnsallowdynupdate = true});
  ws->WriteConfig(R"(
data "freeipa_dns_zone" "existing" {
  zone_name = "Example.Test"
}
resource "freeipa_dns_zone" "z" {
  zone_name    = "new.test"
  disable_zone = true
}
data "freeipa_dns_zone" "created" {
  zone_name = freeipa_dns_zone.z.computed_zone_name
}
)");
  HostRun r = Must({"apply"});
  // The data source reports the name in the server's form, unlike the resource, whose zone_name
  // keeps the configured text.
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "zone_name"), freeipa::Json("example.test."));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "id"), freeipa::Json("example.test."));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "ttl"), freeipa::Json(900));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "dynamic_updates"), freeipa::Json(true));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "disable_zone"), freeipa::Json(false));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "authoritative_nameserver"),
            freeipa::Json("ipa.example.test."));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.existing", "zone_forwarders"), freeipa::Json());
  // The read depends on the resource, so it happens after both the add and the disable, and sees
  // the zone already switched off.
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.created", "disable_zone"), freeipa::Json(true));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_zone.created", "default_ttl"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_dns_zone" "none" {
  zone_name = "nosuch.test"
}
)");
  // A missing zone is an error for a data source, which has nothing to create, whereas a managed
  // zone lost on the server is simply planned anew.
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001)"));
}

}  // namespace
}  // namespace brackenfold::e2e
