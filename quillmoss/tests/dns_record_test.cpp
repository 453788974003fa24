// freeipa_dns_record end to end.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"
#include "quillmoss/tests/state_file.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

constexpr const char* kZone = "example.test.";

class DnsRecordTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    freeipa::DnszoneAddArgs args;
    freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json("example.test")};
    auto r = sim->Admin()->DnszoneAdd(&args, &opt);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
  }

  freeipa::Result<freeipa::DnsrecordShowResult> Show(const std::string& name) const {
    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(name)};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone), .All = true};
    return sim->Admin()->DnsrecordShow(&args, &opt);
  }
  std::vector<std::string> Addresses(const std::string& name) const {
    auto shown = Show(name);
    return shown.ok() ? shown->Result.Arecord.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
  }
  void AddTxt(const std::string& name, const std::string& text) const {
    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(name)};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone),
                                          .Txtrecord = std::vector<std::string>{text}};
    auto r = sim->Admin()->DnsrecordAdd(&args, &opt);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
  }
  // One A record "r" in the zone; `rest` after its records.
  void Configure(const std::string& name, const std::string& records, const std::string& rest = "") const {
    ws->WriteConfig("resource \"freeipa_dns_record\" \"r\" {\n  idnsname = \"" + name +
                    "\"\n  dnszoneidnsname = \"example.test.\"\n  type = \"A\"\n  records = " + records + "\n" + rest +
                    "}\n");
  }
  void ExpectNoChanges() {
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes.")) << r.Text();
  }
};

TEST_F(DnsRecordTest, LifecycleClearReplaceAndDestroy) {
  Configure("www", R"(["192.0.2.1", "192.0.2.2"])", "  dnsttl = 300\n");
  Must({"apply"});
  EXPECT_THAT(Addresses("www"), ::testing::UnorderedElementsAre("192.0.2.1", "192.0.2.2"));
  EXPECT_EQ(Show("www")->Result.Dnsttl, 300);
  ExpectNoChanges();

  Configure("www", R"(["192.0.2.3"])", "  dnsttl = 600\n");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_THAT(Addresses("www"), ::testing::ElementsAre("192.0.2.3"));
  EXPECT_EQ(Show("www")->Result.Dnsttl, 600);

  // Dropping the TTL clears it on the server.
  Configure("www", R"(["192.0.2.3"])");
  Must({"apply"});
  EXPECT_FALSE(Show("www")->Result.Dnsttl);
  ExpectNoChanges();

  // A new name replaces the record; what else lives under the old name
  // stays there.
  AddTxt("www", "kept");
  Configure("web", R"(["192.0.2.3"])");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  auto old = Show("www");
  ASSERT_TRUE(old.ok()) << old.status().ToString();
  EXPECT_FALSE(old->Result.Arecord);
  EXPECT_EQ(old->Result.Txtrecord, std::vector<std::string>{"kept"});
  EXPECT_THAT(Addresses("web"), ::testing::ElementsAre("192.0.2.3"));

  Must({"destroy"});
  EXPECT_THAT(Show("web").status().ToString(), HasSubstr("NotFound"));
  EXPECT_TRUE(Show("www").ok());
}

// An add whose reply is lost has still added the values: the record is kept
// tainted, and the next apply replaces it.
TEST_F(DnsRecordTest, CreateAfterLostReplyFindsItsValues) {
  Configure("www", R"(["192.0.2.1", "192.0.2.2"])", "  dnsttl = 300\n");
  sim->Fault(R"({"kind": "reset", "method": "dnsrecord_add"})");
  MustFail({"apply"});
  EXPECT_TRUE(ws->Tainted("freeipa_dns_record.r"));
  EXPECT_THAT(Addresses("www"), ::testing::UnorderedElementsAre("192.0.2.1", "192.0.2.2"));

  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "dnsttl"), freeipa::Json(300));
  ExpectNoChanges();
  Must({"destroy"});
  EXPECT_THAT(Show("www").status().ToString(), HasSubstr("NotFound"));
}

TEST_F(DnsRecordTest, ImportThenGoneOnTheServer) {
  freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json("mail")};
  freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone),
                                        .Dnsttl = 120,
                                        .Arecord = std::vector<std::string>{"192.0.2.9"}};
  ASSERT_TRUE(sim->Admin()->DnsrecordAdd(&args, &opt).ok());

  Configure("mail", R"(["192.0.2.9"])", "  dnsttl = 120\n");
  Must({"import", "freeipa_dns_record.r", "mail/example.test./A"});
  // The read after the import takes the TTL of a name that holds only this
  // type: the configured one plans nothing.
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "dnsttl"), freeipa::Json(120));
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "records"), freeipa::Json(freeipa::Json::Array{"192.0.2.9"}));
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("dnsrecord_mod").empty());
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "dnsttl"), freeipa::Json(120));
  ExpectNoChanges();

  freeipa::DnsrecordDelArgs del{.Idnsname = freeipa::Json("mail")};
  freeipa::DnsrecordDelOptionalArgs del_opt{.Dnszoneidnsname = freeipa::Json(kZone), .DelAll = true};
  ASSERT_TRUE(sim->Admin()->DnsrecordDel(&del, &del_opt).ok());
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add, 0 to change, 0 to destroy."));
  // Gone between plan and destroy: counts as destroyed.
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState("freeipa_dns_record.r"));
}

// State written under schema version 0 (an "id", a class) is upgraded,
// then read from the server.
TEST_F(DnsRecordTest, VersionZeroStateUpgradedThenRead) {
  Configure("www", R"(["192.0.2.1"])", "  dnsttl = 300\n");
  Must({"apply"});

  freeipa::Json state = ReadState(*ws);
  auto& instance = OnlyInstance(state);
  instance["schema_version"] = freeipa::Json(0);
  instance["attributes"] = freeipa::Json(freeipa::Json::Object{
      {"id", freeipa::Json("www/example.test./A")},
      {"idnsname", freeipa::Json("www")},
      {"dnszoneidnsname", freeipa::Json(kZone)},
      {"dnsclass", freeipa::Json("IN")},
      {"type", freeipa::Json("A")},
      {"dnsttl", freeipa::Json(300)},
      {"records", freeipa::Json(freeipa::Json::Array{"192.0.2.1"})},
  });
  freeipa::Status written = WriteState(*ws, state);
  ASSERT_TRUE(written.ok()) << written.ToString();

  Must({"refresh"});
  freeipa::Json upgraded = ReadState(*ws);
  const auto& now = OnlyInstance(upgraded);
  EXPECT_EQ(now.at("schema_version"), freeipa::Json(1));
  EXPECT_FALSE(now.at("attributes").as_object().contains("id"));
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "dnsclass"), freeipa::Json());
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "dnsttl"), freeipa::Json(300));
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "records"), freeipa::Json(freeipa::Json::Array{"192.0.2.1"}));
  ExpectNoChanges();
}

// A TTL belongs to the record name: a record configured without one, beside
// one that sets it, neither stores nor clears it, and the plans settle.
TEST_F(DnsRecordTest, RecordWithoutTtlLeavesTheNamesTtl) {
  ws->WriteConfig(R"(
resource "freeipa_dns_record" "a" {
  idnsname        = "shared"
  dnszoneidnsname = "example.test."
  type            = "A"
  records         = ["192.0.2.5"]
  dnsttl          = 300
}
resource "freeipa_dns_record" "txt" {
  idnsname        = "shared"
  dnszoneidnsname = "example.test."
  type            = "TXT"
  records         = ["hello"]
  depends_on      = [freeipa_dns_record.a]
}
)");
  Must({"apply"});
  sim->ClearLog();
  ExpectNoChanges();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("dnsrecord_mod").empty());
  EXPECT_EQ(ws->Attr("freeipa_dns_record.txt", "dnsttl"), freeipa::Json());
  auto shown = Show("shared");
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->Result.Dnsttl, 300);

  // Imported elsewhere, the record does not take the name's TTL, which it
  // does not manage: the plan is empty and the TTL stays with the record
  // that sets it.
  Workspace other(*sim, Plugin());
  other.WriteConfig(R"(
resource "freeipa_dns_record" "txt" {
  idnsname        = "shared"
  dnszoneidnsname = "example.test."
  type            = "TXT"
  records         = ["hello"]
}
)");
  ASSERT_EQ(other.Run({"import", "freeipa_dns_record.txt", "shared/example.test./TXT"}).code, 0);
  EXPECT_EQ(other.Attr("freeipa_dns_record.txt", "dnsttl"), freeipa::Json());
  HostRun r = other.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
  sim->ClearLog();
  r = other.Run({"apply"});
  ASSERT_EQ(r.code, 0) << r.Text();
  for (const auto& mod : sim->Requests("dnsrecord_mod")) {
    EXPECT_FALSE(mod.as_object().at("params").as_array()[1].as_object().contains("setattr"));
  }
  shown = Show("shared");
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->Result.Dnsttl, 300);
  EXPECT_EQ(other.Run({"plan", "-detailed-exitcode"}).code, 0);
}

// Two types of one name that set different TTLs set the name's TTL in turn,
// one per apply, and each plan says why.
TEST_F(DnsRecordTest, TwoTtlsForOneNameWarn) {
  auto config = [](const std::string& txt_ttl) {
    return R"(
resource "freeipa_dns_record" "a" {
  idnsname        = "shared"
  dnszoneidnsname = "example.test."
  type            = "A"
  records         = ["192.0.2.5"]
  dnsttl          = 300
}
resource "freeipa_dns_record" "txt" {
  idnsname        = "shared"
  dnszoneidnsname = "example.test."
  type            = "TXT"
  records         = ["hello"]
  dnsttl          = )" + txt_ttl + R"(
  depends_on      = [freeipa_dns_record.a]
}
)";
  };
  ws->WriteConfig(config("300"));
  Must({"apply"});
  ExpectNoChanges();

  ws->WriteConfig(config("600"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("plan not empty after apply"));
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("1 to change"));
  EXPECT_THAT(r.Text(), HasSubstr("Shared TTL"));
  EXPECT_THAT(r.Text(), HasSubstr("set \"dnsttl\" on one resource of the name only"));
}

// Refused before anything is sent: a type outside the table, no values, an
// import identifier that names no record or a type the name does not hold.
TEST_F(DnsRecordTest, RefusedConfigurationsAndImports) {
  ws->WriteConfig(R"(
resource "freeipa_dns_record" "r" {
  idnsname        = "www"
  dnszoneidnsname = "example.test."
  type            = "CAA"
  records         = []
}
)");
  HostRun r = MustFail({"validate"});
  EXPECT_THAT(r.err, HasSubstr("use one of A, AAAA, CNAME, MX, NS, PTR, SRV, SSHFP, TXT"));
  EXPECT_THAT(r.err, HasSubstr("must hold at least one value"));

  AddTxt("www", "hello");
  Configure("www", R"(["192.0.2.1"])");
  sim->ClearLog();
  r = MustFail({"import", "freeipa_dns_record.r", "www//A"});
  EXPECT_THAT(r.err, HasSubstr("must not be empty"));
  EXPECT_TRUE(sim->Requests("dnsrecord_show").empty());
  r = MustFail({"import", "freeipa_dns_record.r", "www/example.test./A"});
  EXPECT_THAT(r.err, HasSubstr("Cannot import non-existent remote object"));
}

// FreeIPA stores "010 mx." as "8 mx."; the configured text settles.
TEST_F(DnsRecordTest, NormalizedValuesSettle) {
  ws->WriteConfig(R"(
resource "freeipa_dns_record" "r" {
  idnsname        = "mail"
  dnszoneidnsname = "example.test."
  type            = "MX"
  records         = ["010 mx1.example.test.", "20 mx2.example.test."]
}
)");
  Must({"apply"});
  auto shown = Show("mail");
  ASSERT_TRUE(shown.ok());
  EXPECT_THAT(shown->Result.Mxrecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("8 mx1.example.test.", "20 mx2.example.test."));
  sim->ClearLog();
  ExpectNoChanges();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("dnsrecord_mod").empty());
}

}  // namespace
}  // namespace quillmoss::e2e
