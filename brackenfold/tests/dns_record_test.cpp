// freeipa_dns_record and data.freeipa_dns_record end to end.
#include <gmock/gmock.h>

#include <initializer_list>
#include <string>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json("example.test."), .All = true};
    return sim->Admin()->DnsrecordShow(&args, &opt);
  }

  void AddA(const std::string& name, const std::string& address) const {
    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(name)};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json("example.test."),
                                          .Arecord = std::vector<std::string>{address}};
    auto r = sim->Admin()->DnsrecordAdd(&args, &opt);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
  }

  void ExpectNoChanges() {
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes.")) << r.Text();
  }
};

// One freeipa_dns_record in example.test; `records` and `ttl` as HCL.
struct Record {
  std::string label{}, name{}, type{}, records{}, ttl{};
};

std::string Config(std::initializer_list<Record> records) {
  std::string out;
  for (const auto& r : records) {
    out += "resource \"freeipa_dns_record\" \"" + r.label + "\" {\n  zone_name = \"example.test.\"\n  name = \"" +
           r.name + "\"\n  type = \"" + r.type + "\"\n  records = " + r.records + "\n" +
           (r.ttl.empty() ? "" : "  ttl = " + r.ttl + "\n") + "}\n";
  }
  return out;
}

TEST_F(DnsRecordTest, LifecycleClearReplaceAndDestroyKeepsOthersValues) {
  ws->WriteConfig(Config({{"www", "WWW", "A", R"(["192.0.2.10"])", "300"}}));
  Must({"apply"});
  EXPECT_EQ(ws->Attr("freeipa_dns_record.www", "id"), freeipa::Json("example.test._www_A"));
  auto rec = Show("www");
  ASSERT_TRUE(rec.ok()) << rec.status().ToString();
  EXPECT_EQ(rec->Result.Dnsttl, 300);
  ExpectNoChanges();

  // New values in place; a removed TTL is cleared, not set to zero.
  ws->WriteConfig(Config({{"www", "WWW", "A", R"(["192.0.2.11", "192.0.2.12"])"}}));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  rec = Show("www");
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(rec->Result.Arecord, (std::vector<std::string>{"192.0.2.11", "192.0.2.12"}));
  EXPECT_FALSE(rec->Result.Dnsttl);
  ExpectNoChanges();

  ws->WriteConfig(Config({{"www", "web", "A", R"(["192.0.2.11"])"}}));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(Show("www").status().ToString(), HasSubstr("NotFound"));

  // Destroy takes only the values this resource holds.
  AddA("web", "192.0.2.99");
  Must({"destroy", "-refresh=false"});
  rec = Show("web");
  ASSERT_TRUE(rec.ok()) << rec.status().ToString();
  EXPECT_EQ(rec->Result.Arecord, (std::vector<std::string>{"192.0.2.99"}));
}

// Quotes, backslashes and control characters are data to FreeIPA: they go
// out and come back as written.
TEST_F(DnsRecordTest, TxtValuesRoundTrip) {
  ws->WriteConfig(Config({{"t", "txt", "TXT", R"(["say \"hi\"", "back\\slash", "tab\there"])"}}));
  Must({"apply"});
  auto rec = Show("txt");
  ASSERT_TRUE(rec.ok()) << rec.status().ToString();
  EXPECT_EQ(rec->Result.Txtrecord, (std::vector<std::string>{"say \"hi\"", "back\\slash", "tab\there"}));
  ExpectNoChanges();
}

TEST_F(DnsRecordTest, ImportGoneAndRefused) {
  AddA("_ldap._tcp", "192.0.2.5");
  ws->WriteConfig(Config({{"r", "_ldap._tcp", "A", R"(["192.0.2.5"])"}}));
  Must({"import", "freeipa_dns_record.r", "example.test.__ldap._tcp_A"});
  ExpectNoChanges();

  ws->WriteConfig(Config({{"r", "_ldap._tcp", "A", R"(["192.0.2.5"])"}, {"r2", "www", "A", R"(["192.0.2.6"])"}}));
  HostRun r = MustFail({"import", "freeipa_dns_record.r2", "example.test._www_a"});
  EXPECT_THAT(r.err, HasSubstr("invalid DNS record identifier"));

  // Removed on the server: planned anew.
  freeipa::DnsrecordDelArgs del{.Idnsname = freeipa::Json("_ldap._tcp")};
  freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json("example.test."), .DelAll = true};
  ASSERT_TRUE(sim->Admin()->DnsrecordDel(&del, &opt).ok());
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("will be created"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] DNS record not found"));

  // A value FreeIPA refuses fails the apply and stores nothing.
  ws->WriteConfig(Config({{"r", "bad", "A", R"(["not-an-address"])"}}));
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa dns record:"));
  EXPECT_FALSE(ws->InState("freeipa_dns_record.r"));
}

TEST_F(DnsRecordTest, DataSourceAtPlanAtApplyAndMissing) {
  AddA("www", "192.0.2.10");
  ws->WriteConfig(R"(
data "freeipa_dns_record" "www" {
  zone_name   = "example.test."
  record_name = "www"
}
resource "freeipa_dns_record" "mail" {
  zone_name = "example.test."
  name      = "mail"
  type      = "MX"
  records   = ["10 mx.example.test."]
}
data "freeipa_dns_record" "mail" {
  zone_name   = "example.test."
  record_name = freeipa_dns_record.mail.name
}
)");
  Must({"apply"});
  EXPECT_EQ(ws->Attr("data.freeipa_dns_record.www", "record_name"), freeipa::Json("www"));
  EXPECT_EQ(ws->Attr("data.freeipa_dns_record.mail", "record_name"), freeipa::Json("mail"));
  EXPECT_TRUE(sim->LastOptions("dnsrecord_show").as_object().contains("structured"));

  ws->WriteConfig(R"(
data "freeipa_dns_record" "none" {
  zone_name   = "example.test."
  record_name = "nosuch"
}
)");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001)"));
}

}  // namespace
}  // namespace brackenfold::e2e
