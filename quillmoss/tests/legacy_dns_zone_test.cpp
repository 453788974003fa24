// freeipa_dns_zone end to end.
#include <gmock/gmock.h>

#include <filesystem>

#include "freeipa/dns_record_type.h"
#include "quillmoss/tests/e2e_kit.h"
#include "quillmoss/tests/state_file.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kZone = "example.org.";
constexpr const char* kAddress = "freeipa_dns_zone.z";

// The zone as the server holds it; an error answers NotFound when it is gone.
freeipa::Result<freeipa::Dnszone> ShowZone(const Sim& sim) {
  freeipa::DnszoneShowArgs args;
  freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json(kZone), .All = true};
  auto shown = sim.Admin()->DnszoneShow(&args, &opt);
  if (!shown.ok()) return shown.status();
  return shown->Result;
}

bool Gone(const Sim& sim) {
  auto zone = ShowZone(sim);
  return !zone.ok() && zone.status().ToString().find("NotFound") != std::string::npos;
}

void DeleteOnServer(const Sim& sim) {
  freeipa::DnszoneDelArgs args;
  freeipa::DnszoneDelOptionalArgs opt{.Idnsname = std::vector<freeipa::Json>{freeipa::Json(kZone)}};
  auto deleted = sim.Admin()->DnszoneDel(&args, &opt);
  ASSERT_TRUE(deleted.ok()) << deleted.status().ToString();
}

std::string DnsText(const freeipa::Json& name) {
  auto text = name.Dump();
  return text.ok() ? *text : "<unprintable>";
}

// A record made outside Terraform: `value` of `type` under `name`.
void AddRecord(const Sim& sim, const std::string& zone, const std::string& name, const char* type,
               const std::string& value) {
  freeipa::DnsrecordAddArgs args;
  args.Idnsname = freeipa::Json(name);
  freeipa::DnsrecordAddOptionalArgs opt;
  opt.Dnszoneidnsname = freeipa::Json(zone);
  *freeipa::DnsRecordValues(opt, type) = std::vector<std::string>{value};
  auto added = sim.Admin()->DnsrecordAdd(&args, &opt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
}

bool RecordExists(const Sim& sim, const std::string& zone, const std::string& name) {
  freeipa::DnsrecordShowArgs args;
  args.Idnsname = freeipa::Json(name);
  freeipa::DnsrecordShowOptionalArgs opt;
  opt.Dnszoneidnsname = freeipa::Json(zone);
  return sim.Admin()->DnsrecordShow(&args, &opt).ok();
}

class DnsZoneTest : public SimTest {
 protected:
  void Configure(const std::string& body) {
    ws->WriteConfig(std::string("resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"") + kZone + "\"\n" + body +
                    "}\n");
  }
};

TEST_F(DnsZoneTest, CreateUpdateClearSwitchAndDestroy) {
  Configure("  admin_email_address = \"dns.example.org.\"\n  soa_refresh = 7200\n");
  Must({"apply"});
  auto zone = ShowZone(*sim);
  ASSERT_TRUE(zone.ok()) << zone.status().ToString();
  EXPECT_EQ(zone->Idnssoarefresh, 7200);
  EXPECT_THAT(DnsText(zone->Idnssoarname), HasSubstr("dns.example.org."));
  EXPECT_EQ(zone->Idnszoneactive, std::optional<bool>(true));
  EXPECT_EQ(ws->Attr(kAddress, "disable_zone"), freeipa::Json(false));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // In place; the emptied address goes back to FreeIPA's own hostmaster.
  Configure("  admin_email_address = \"\"\n  soa_refresh = 1800\n");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  zone = ShowZone(*sim);
  ASSERT_TRUE(zone.ok());
  EXPECT_EQ(zone->Idnssoarefresh, 1800);
  EXPECT_EQ(DnsText(zone->Idnssoarname), R"([{"__dns_name__":"hostmaster"}])");

  // Disabled, then enabled again, each in place and stable.
  for (bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disable" : "enable");
    Configure(std::string("  soa_refresh = 1800\n  disable_zone = ") + (disabled ? "true" : "false") + "\n");
    EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
    zone = ShowZone(*sim);
    ASSERT_TRUE(zone.ok());
    EXPECT_EQ(zone->Idnszoneactive, std::optional<bool>(!disabled));
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }

  // Gone on the server: the plan creates it again.
  DeleteOnServer(*sim);
  HostRun drifted = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(drifted.code, 2) << drifted.Text();
  EXPECT_THAT(drifted.out, HasSubstr("1 to add, 0 to change, 0 to destroy"));
  Must({"apply"});
  EXPECT_FALSE(Gone(*sim));

  Must({"destroy"});
  EXPECT_TRUE(Gone(*sim));

  // Destroying a zone already gone succeeds.
  Must({"apply"});
  DeleteOnServer(*sim);
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState(kAddress));
}

// FreeIPA refuses an empty name server ("is required"): one taken out of
// the configuration, or emptied, is not sent and the zone keeps its own.
TEST_F(DnsZoneTest, NameServerTakenOutIsNotSent) {
  const std::string ns = "  authoritative_nameserver = \"ns1.example.org.\"\n  skip_nameserver_check = true\n";
  Configure(ns);
  Must({"apply"});
  // The name server resolves, so a later modify may set it again.
  AddRecord(*sim, kZone, "ns1", "A", "192.0.2.53");

  int refresh = 7200;
  for (const char* cleared : {"  authoritative_nameserver = \"\"\n", ""}) {
    SCOPED_TRACE(*cleared ? "emptied" : "taken out");
    Configure(ns + "  soa_refresh = " + std::to_string(++refresh) + "\n");
    Must({"apply"});
    EXPECT_THAT(DnsText(ShowZone(*sim)->Idnssoamname.value_or(freeipa::Json())), HasSubstr("ns1.example.org."));

    sim->ClearLog();
    Configure(std::string(cleared) + "  skip_nameserver_check = true\n  soa_refresh = " + std::to_string(++refresh) +
              "\n");
    HostRun r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
    ASSERT_EQ(sim->Requests("dnszone_mod").size(), 1u) << r.Text();
    EXPECT_FALSE(sim->LastOptions("dnszone_mod").as_object().contains("idnssoamname"));
    auto zone = ShowZone(*sim);
    ASSERT_TRUE(zone.ok()) << zone.status().ToString();
    EXPECT_EQ(zone->Idnssoarefresh, refresh);
    EXPECT_THAT(DnsText(zone->Idnssoamname.value_or(freeipa::Json())), HasSubstr("ns1.example.org."));
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }
}

// FreeIPA keeps a zone's serial itself and refuses one sent ("this option
// is deprecated"): a plan that would send one, on a create (a replacement
// too) or as a change, fails before any request. One a state already holds
// (an older release stored the configured serial) changes nothing; taken
// out, or 0, it stays as it is.
TEST_F(DnsZoneTest, SerialIsNeverSent) {
  constexpr const char* kRefused = "FreeIPA keeps a zone's serial itself and refuses one sent";
  Configure("  soa_serial_number = 2026121601\n");
  for (const char* run : {"plan", "apply"}) {
    HostRun refused = MustFail({run});
    EXPECT_THAT(refused.err, HasSubstr(kRefused)) << run;
  }
  EXPECT_TRUE(sim->Requests("dnszone_add").empty());

  Configure("");
  Must({"apply"});
  Configure("  soa_serial_number = 2026121601\n");
  sim->ClearLog();
  EXPECT_THAT(MustFail({"plan"}).err, HasSubstr(kRefused));
  EXPECT_TRUE(sim->Requests("dnszone_mod").empty());

  freeipa::Json state = ReadState(*ws);
  OnlyInstance(state).at("attributes").as_object()["soa_serial_number"] = freeipa::Json(2026121601);
  ASSERT_TRUE(WriteState(*ws, state).ok());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  EXPECT_THAT(MustFail({"apply", "-replace", kAddress}).err, HasSubstr(kRefused));
  EXPECT_TRUE(sim->Requests("dnszone_del").empty());
  EXPECT_FALSE(Gone(*sim));

  for (const char* body : {"", "  soa_serial_number = 0\n"}) {
    SCOPED_TRACE(*body ? "0" : "taken out");
    Configure(body);
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }
}

// A zone configured disabled whose disabling or opening call FreeIPA
// refuses is kept, tainted, and the error says what FreeIPA holds.
TEST_F(DnsZoneTest, FailedCallAfterCreateSaysWhatFreeipaHolds) {
  struct Case {
    const char* refused;
    const char* error;
  };
  for (const Case& c : {Case{"dnszone_disable",
                             "Error disabling freeipa dns zone: InternalError (903): refused; FreeIPA holds the "
                             "zone active, closed to queries, transfers and updates"},
                        Case{"dnszone_mod",
                             "Error update freeipa dns zone: InternalError (903): refused; FreeIPA holds the zone "
                             "disabled, closed to queries, transfers and updates"}}) {
    SCOPED_TRACE(c.refused);
    Configure("  disable_zone = true\n  allow_transfer = \"192.0.2.1;\"\n");
    sim->Fault(std::string(R"({"kind": "rpc_body", "method": ")") + c.refused +
               R"(", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", )"
               R"(\"message\": \"refused\", \"data\": {}}}"})");
    HostRun refused = MustFail({"apply"});
    EXPECT_THAT(refused.err, HasSubstr(c.error));
    EXPECT_TRUE(ws->Tainted(kAddress));
    Must({"apply"});
    EXPECT_EQ(ShowZone(*sim)->Idnszoneactive, std::optional<bool>(false));
    Must({"destroy"});
  }
}

// A disable that fails holds back the changes that may open the zone, and
// the error says what is known: a refused disable left the zone active; a
// lost one may have disabled it.
TEST_F(DnsZoneTest, FailedDisableSaysWhetherTheZoneIsActive) {
  struct Case {
    const char* name;
    const char* fault;
    const char* error;
  };
  for (const Case& c :
       {Case{"refused",
             R"({"kind": "rpc_body", "method": "dnszone_disable", "body": "{\"result\": null, \"error\": )"
             R"({\"code\": 903, \"name\": \"InternalError\", \"message\": \"refused\", \"data\": {}}}"})",
             "to a zone that is still active"},
        Case{"lost", R"({"kind": "reset", "method": "dnszone_disable"})", "to a zone that may still be active"}}) {
    SCOPED_TRACE(c.name);
    Configure("  disable_zone = false\n  allow_transfer = \"none;\"\n");
    Must({"apply"});
    Configure("  disable_zone = true\n  allow_transfer = \"any;\"\n");
    sim->Fault(c.fault);
    HostRun r = MustFail({"apply"});
    EXPECT_THAT(r.err, HasSubstr(c.error));
    Must({"destroy"});
  }
}

// An add whose answer is lost may not have made the zone: a zone that was
// there before, records and all, is not taken into state, so no later plan
// replaces (deletes) it.
TEST_F(DnsZoneTest, LostAddAnswerTakesNoZone) {
  freeipa::DnszoneAddArgs zone_args;
  freeipa::DnszoneAddOptionalArgs zone_opt;
  zone_opt.Idnsname = freeipa::Json(kZone);
  ASSERT_TRUE(sim->Admin()->DnszoneAdd(&zone_args, &zone_opt).ok());
  AddRecord(*sim, kZone, "www", "A", "192.0.2.10");

  Configure("");
  sim->Fault(R"({"kind": "reset", "method": "dnszone_add"})");
  HostRun lost = MustFail({"apply"});
  EXPECT_THAT(lost.Text(), HasSubstr("Error creating freeipa dns zone"));
  EXPECT_FALSE(ws->InState(kAddress));

  // FreeIPA now refuses the add as a duplicate; nothing is deleted.
  HostRun again = MustFail({"apply"});
  EXPECT_THAT(again.Text(), HasSubstr("DuplicateEntry"));
  EXPECT_FALSE(ws->InState(kAddress));
  EXPECT_TRUE(sim->Requests("dnszone_del").empty());
  EXPECT_TRUE(RecordExists(*sim, kZone, "www"));
}

TEST_F(DnsZoneTest, ImportThenPlanReplacesNothing) {
  Configure("  disable_zone = true\n");
  Must({"apply"});
  const auto id = ws->Attr(kAddress, "id");
  ASSERT_TRUE(id.has_value());

  std::filesystem::remove(ws->Path("state.json"));
  Must({"import", kAddress, id->as_string()});
  EXPECT_EQ(ws->Attr(kAddress, "zone_name"), freeipa::Json(kZone));
  EXPECT_EQ(ws->Attr(kAddress, "disable_zone"), freeipa::Json(true));
  // The read takes FreeIPA's values; those in its own forms of the
  // defaults ("any;", the hostmaster mailbox, the update policy it derives)
  // read as the create left them.
  EXPECT_EQ(ws->Attr(kAddress, "allow_query"), freeipa::Json("any"));
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
  Must({"apply"});
  EXPECT_FALSE(Gone(*sim));
  EXPECT_EQ(ShowZone(*sim)->Idnszoneactive, std::optional<bool>(false));
}

// An import stores FreeIPA's spelling of the zone name; the configuration's
// own spelling of the same zone is taken in place, and the zone keeps its
// records.
TEST_F(DnsZoneTest, ImportUnderAnotherSpellingReplacesNothing) {
  struct Case {
    const char* zone_name;
    const char* rest;
    const char* id;
  } cases[] = {
      {"192.0.2.0/24", "  is_reverse_zone = true\n", "2.0.192.in-addr.arpa."},
      {"2001:DB8::/32", "  is_reverse_zone = true\n", "8.b.d.0.1.0.0.2.ip6.arpa."},
      {"Example.ORG", "", "example.org."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone_name);
    ws->WriteConfig(std::string("resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"") + c.zone_name + "\"\n" +
                    c.rest + "}\n");
    Must({"apply"});
    ASSERT_EQ(ws->Attr(kAddress, "id"), freeipa::Json(c.id));
    AddRecord(*sim, c.id, "kept", "TXT", "kept");

    std::filesystem::remove(ws->Path("state.json"));
    Must({"import", kAddress, c.id});
    sim->ClearLog();
    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_THAT(plan.out, Not(HasSubstr("must be replaced"))) << plan.Text();
    Must({"apply"});
    EXPECT_TRUE(sim->Requests("dnszone_del").empty());
    EXPECT_TRUE(RecordExists(*sim, c.id, "kept"));
    EXPECT_EQ(ws->Attr(kAddress, "zone_name"), freeipa::Json(c.zone_name));
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
    Must({"destroy"});
  }
}

}  // namespace
}  // namespace quillmoss::e2e
