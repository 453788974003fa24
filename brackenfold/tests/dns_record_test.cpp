// freeipa_dns_record and data.freeipa_dns_record end to end.
#include <gmock/gmock.h>

#include <cstdio>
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

// An import takes none of the name's values: others may hold some. The
// plan adds the configured ones, and the apply sends nothing for those the
// name holds.
TEST_F(DnsRecordTest, ImportGoneAndRefused) {
  AddA("_ldap._tcp", "192.0.2.5");
  AddA("_ldap._tcp", "192.0.2.99");
  ws->WriteConfig(Config({{"r", "_ldap._tcp", "A", R"(["192.0.2.5"])"}}));
  Must({"import", "freeipa_dns_record.r", "example.test.__ldap._tcp_A"});
  EXPECT_EQ(ws->Attr("freeipa_dns_record.r", "records"), freeipa::Json(freeipa::Json::Array{}));
  sim->ClearLog();
  HostRun applied = Must({"apply"});
  EXPECT_THAT(applied.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_TRUE(sim->Requests("dnsrecord_add").empty());
  EXPECT_TRUE(sim->Requests("dnsrecord_del").empty());
  EXPECT_THAT(Show("_ldap._tcp")->Result.Arecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("192.0.2.5", "192.0.2.99"));
  ExpectNoChanges();

  ws->WriteConfig(Config({{"r", "_ldap._tcp", "A", R"(["192.0.2.5"])"}, {"r2", "www", "A", R"(["192.0.2.6"])"}}));
  HostRun r = MustFail({"import", "freeipa_dns_record.r2", "example.test._www_a"});
  EXPECT_THAT(r.err, HasSubstr("invalid DNS record identifier"));
  // The name exists, the type has no value under it.
  r = MustFail({"import", "freeipa_dns_record.r2", "example.test.__ldap._tcp_AAAA"});
  EXPECT_THAT(r.err, HasSubstr("Cannot import non-existent remote object"));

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

// Values taken off outside Terraform while the name keeps other records:
// the destroy takes off what is left of this resource's values, or nothing.
TEST_F(DnsRecordTest, DestroyAfterValuesWentOutside) {
  ws->WriteConfig(
      Config({{"all", "www", "A", R"(["192.0.2.10"])"}, {"some", "mail", "A", R"(["192.0.2.20", "192.0.2.21"])"}}));
  Must({"apply"});
  freeipa::DnsrecordAddArgs add{.Idnsname = freeipa::Json("www")};
  freeipa::DnsrecordAddOptionalArgs txt;
  txt.Dnszoneidnsname = freeipa::Json("example.test.");
  txt.Txtrecord = std::vector<std::string>{"kept"};
  ASSERT_TRUE(sim->Admin()->DnsrecordAdd(&add, &txt).ok());
  AddA("mail", "192.0.2.99");
  for (const auto& [name, address] : {std::pair{"www", "192.0.2.10"}, std::pair{"mail", "192.0.2.20"}}) {
    freeipa::DnsrecordDelArgs del{.Idnsname = freeipa::Json(name)};
    freeipa::DnsrecordDelOptionalArgs opt;
    opt.Dnszoneidnsname = freeipa::Json("example.test.");
    opt.Arecord = std::vector<std::string>{address};
    ASSERT_TRUE(sim->Admin()->DnsrecordDel(&del, &opt).ok());
  }
  Must({"destroy", "-refresh=false"});
  auto www = Show("www");
  ASSERT_TRUE(www.ok()) << www.status().ToString();
  EXPECT_EQ(www->Result.Txtrecord, (std::vector<std::string>{"kept"}));
  auto mail = Show("mail");
  ASSERT_TRUE(mail.ok()) << mail.status().ToString();
  EXPECT_EQ(mail->Result.Arecord, (std::vector<std::string>{"192.0.2.99"}));
}

TEST_F(DnsRecordTest, TypeOutsideTheTableIsRefused) {
  ws->WriteConfig(Config({{"a", "www", "a", R"(["192.0.2.10"])", "300"}}));
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Unknown DNS record type \"a\""));
  EXPECT_TRUE(sim->Requests("dnsrecord_add").empty());
}

// A configuration may name the record absolutely, or the apex by the
// zone's name: the same record, never replaced.
TEST_F(DnsRecordTest, AbsoluteNamesImportWithoutReplacement) {
  AddA("www", "192.0.2.10");
  AddA("web", "192.0.2.11");
  ws->WriteConfig(Config({{"www", "www.example.test.", "A", R"(["192.0.2.10"])"},
                          {"web", "Web.Example.Test.", "A", R"(["192.0.2.11"])"},
                          {"apex", "example.test.", "NS", R"(["ipa.example.test."])"}}));
  Must({"import", "freeipa_dns_record.www", "example.test._www_A"});
  Must({"import", "freeipa_dns_record.web", "example.test._web.example.test._A"});
  Must({"import", "freeipa_dns_record.apex", "example.test._@_NS"});
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 to add"));
  Must({"apply"});
  ExpectNoChanges();
}

// FreeIPA keeps a name's values in its own order and form; the state keeps
// the configuration's, and an update sends only what changed.
TEST_F(DnsRecordTest, ValuesSettleWhateverTheServersOrderAndForm) {
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.2", "192.0.2.1"])"},
                          {"mx", "www", "MX", R"(["010  mx.example.test.", "20 mx2.example.test."])"},
                          {"cname", "alias", "CNAME", R"(["Bücher.example.test."])"}}));
  Must({"apply"});
  auto alias = Show("alias");
  ASSERT_TRUE(alias.ok()) << alias.status().ToString();
  EXPECT_EQ(alias->Result.Cnamerecord, (std::vector<std::string>{"xn--bcher-kva.example.test."}));
  ExpectNoChanges();

  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.1", "192.0.2.3", "192.0.2.2"])"},
                          {"mx", "www", "MX", R"(["20 mx2.example.test.", "30 mx3.example.test."])"},
                          {"cname", "alias", "CNAME", R"(["Bücher.example.test."])"}}));
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("dnsrecord_mod").empty());
  auto rec = Show("www");
  ASSERT_TRUE(rec.ok()) << rec.status().ToString();
  EXPECT_THAT(rec->Result.Arecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("192.0.2.1", "192.0.2.2", "192.0.2.3"));
  EXPECT_THAT(rec->Result.Mxrecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("20 mx2.example.test.", "30 mx3.example.test."));
  ExpectNoChanges();
  EXPECT_EQ(ws->Attr("freeipa_dns_record.a", "records"),
            freeipa::Json(freeipa::Json::Array{"192.0.2.1", "192.0.2.3", "192.0.2.2"}));
}

// Resources sharing a name hold their own values; a TTL set differently on
// two of them is set back in turn, and each plan says why.
TEST_F(DnsRecordTest, ResourcesSharingANameKeepTheirOwnValues) {
  auto config = [](const std::string& one, const std::string& two, const std::string& txt_ttl = "600") {
    return R"(
resource "freeipa_dns_record" "one" {
  zone_name      = "example.test."
  name           = "www"
  type           = "A"
  records        = [")" + one + R"("]
  set_identifier = "one"
  ttl            = 300
}
resource "freeipa_dns_record" "two" {
  zone_name      = "example.test."
  name           = "www"
  type           = "A"
  records        = [")" + two + R"("]
  set_identifier = "two"
}
resource "freeipa_dns_record" "txt" {
  zone_name = "example.test."
  name      = "www"
  type      = "TXT"
  records   = ["hello"]
  ttl       = )" + txt_ttl + R"(
}
)";
  };
  ws->WriteConfig(config("192.0.2.1", "192.0.2.2", "300"));
  Must({"apply"});
  ExpectNoChanges();

  // Two TTLs for one name: each apply sets one back, and the plan says why.
  ws->WriteConfig(config("192.0.2.1", "192.0.2.2"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("plan not empty after apply"));
  r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("1 to change"));
  EXPECT_THAT(r.Text(), HasSubstr("Shared TTL"));

  ws->WriteConfig(config("192.0.2.3", "192.0.2.2", "300"));
  Must({"apply"});
  auto rec = Show("www");
  ASSERT_TRUE(rec.ok()) << rec.status().ToString();
  EXPECT_THAT(rec->Result.Arecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("192.0.2.2", "192.0.2.3"));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  ws->WriteConfig("");
  Must({"apply"});
  EXPECT_THAT(Show("www").status().ToString(), HasSubstr("NotFound"));
}

// An update adds the new values before it takes the old ones off: a value
// FreeIPA refuses, or a failure between the two calls, leaves the old ones.
TEST_F(DnsRecordTest, FailedUpdateKeepsTheOldValues) {
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.1"])"}, {"c", "alias", "CNAME", R"(["a.example.test."])"}}));
  Must({"apply"});

  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.300"])"}, {"c", "alias", "CNAME", R"(["a.example.test."])"}}));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("ValidationError (3009)"));
  auto www = Show("www");
  ASSERT_TRUE(www.ok()) << www.status().ToString();
  EXPECT_EQ(www->Result.Arecord, (std::vector<std::string>{"192.0.2.1"}));

  // The new value went in, taking the old one off failed: the next apply
  // takes it off.
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.2"])"}, {"c", "alias", "CNAME", R"(["a.example.test."])"}}));
  sim->Fault(R"({"kind": "rpc_status", "status": 502, "method": "dnsrecord_del"})");
  MustFail({"apply"});
  www = Show("www");
  ASSERT_TRUE(www.ok()) << www.status().ToString();
  EXPECT_THAT(www->Result.Arecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("192.0.2.1", "192.0.2.2"));
  Must({"apply"});
  EXPECT_EQ(Show("www")->Result.Arecord, (std::vector<std::string>{"192.0.2.2"}));
  ExpectNoChanges();

  // A name holds one CNAME: the new one replaces it in one call, and a
  // failed call leaves the old one.
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.2"])"}, {"c", "alias", "CNAME", R"(["b.example.test."])"}}));
  Must({"apply"});
  EXPECT_EQ(Show("alias")->Result.Cnamerecord, (std::vector<std::string>{"b.example.test."}));
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.2"])"}, {"c", "alias", "CNAME", R"(["c.example.test."])"}}));
  for (const char* method : {"dnsrecord_add", "dnsrecord_mod", "dnsrecord_del"}) {
    sim->Fault(std::string(R"({"kind": "rpc_status", "status": 502, "method": ")") + method + "\"}");
  }
  MustFail({"apply"});
  auto alias = Show("alias");
  ASSERT_TRUE(alias.ok()) << alias.status().ToString();
  EXPECT_EQ(alias->Result.Cnamerecord, (std::vector<std::string>{"b.example.test."}));
}

// Two resources share "www" by set identifier. An import cannot tell their
// values apart: it adopts none, and the apply adds what each configures,
// which FreeIPA already holds.
TEST_F(DnsRecordTest, ImportOfASharedNameAdoptsNoValues) {
  const std::string config = R"(
resource "freeipa_dns_record" "one" {
  zone_name      = "example.test."
  name           = "www"
  type           = "A"
  records        = ["192.0.2.1"]
  set_identifier = "one"
  ttl            = 300
}
resource "freeipa_dns_record" "two" {
  zone_name      = "example.test."
  name           = "www"
  type           = "A"
  records        = ["192.0.2.2"]
  set_identifier = "two"
}
)";
  ws->WriteConfig(config);
  Must({"apply"});
  std::remove(ws->Path("state.json").c_str());
  Must({"import", "freeipa_dns_record.one", "example.test._www_A_one"});
  Must({"import", "freeipa_dns_record.two", "example.test._www_A_two"});
  EXPECT_EQ(ws->Attr("freeipa_dns_record.one", "records"), freeipa::Json(freeipa::Json::Array{}));
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("192.0.2.2\",")));
  Must({"apply"});
  auto www = Show("www");
  ASSERT_TRUE(www.ok()) << www.status().ToString();
  EXPECT_THAT(www->Result.Arecord.value_or(std::vector<std::string>{}),
              ::testing::UnorderedElementsAre("192.0.2.1", "192.0.2.2"));
  EXPECT_EQ(www->Result.Dnsttl, 300);
  ExpectNoChanges();
}

// The name's one TTL may be another type's: an import of a type under a
// shared name adopts none, so the apply neither clears nor changes it.
TEST_F(DnsRecordTest, ImportUnderANameOfSeveralTypesAdoptsNoTtl) {
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.1"])", "300"}, {"txt", "www", "TXT", R"(["hi"])"}}));
  Must({"apply"});
  std::remove(ws->Path("state.json").c_str());
  Must({"import", "freeipa_dns_record.txt", "example.test._www_TXT"});
  Must({"import", "freeipa_dns_record.a", "example.test._www_A"});
  EXPECT_EQ(ws->Attr("freeipa_dns_record.txt", "ttl"), freeipa::Json());
  Must({"apply"});
  EXPECT_EQ(Show("www")->Result.Dnsttl, 300);
  ExpectNoChanges();
}

// FreeIPA keeps one TTL per name: one changed by hand is planned back,
// even where the name holds records no resource manages.
TEST_F(DnsRecordTest, SharedTtlChangedByHandIsSetBack) {
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.1"])", "300"}}));
  Must({"apply"});
  freeipa::DnsrecordAddArgs add{.Idnsname = freeipa::Json("www")};
  freeipa::DnsrecordAddOptionalArgs txt{.Dnszoneidnsname = freeipa::Json("example.test."), .Dnsttl = 900,
                                        .Txtrecord = std::vector<std::string>{"by hand"}};
  ASSERT_TRUE(sim->Admin()->DnsrecordAdd(&add, &txt).ok());
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("ttl            = 900 -> 300"));
  Must({"apply"});
  EXPECT_EQ(Show("www")->Result.Dnsttl, 300);
  ExpectNoChanges();
}

// A value written twice is one value: sent once, and updates and destroys
// of the list go through.
TEST_F(DnsRecordTest, RepeatedValueIsOneValue) {
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.5", "192.0.2.5"])"}}));
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("dnsrecord_add").as_object().at("arecord"),
            freeipa::Json(freeipa::Json::Array{"192.0.2.5"}));
  ExpectNoChanges();
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.6", "192.0.2.5", "192.0.2.6"])"}}));
  Must({"apply"});
  ExpectNoChanges();
  ws->WriteConfig(Config({{"a", "www", "A", R"(["192.0.2.6", "192.0.2.6"])"}}));
  Must({"apply"});
  EXPECT_EQ(Show("www")->Result.Arecord, (std::vector<std::string>{"192.0.2.6"}));
  Must({"destroy"});
  EXPECT_THAT(Show("www").status().ToString(), HasSubstr("NotFound"));
}

// FreeIPA keeps no record without a value; a name holding only a TTL would
// stay behind.
TEST_F(DnsRecordTest, EmptyRecordsAreRefused) {
  ws->WriteConfig(Config({{"a", "www", "A", "[]", "300"}}));
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("\"records\" must hold at least one value"));
  EXPECT_TRUE(sim->Requests("dnsrecord_add").empty());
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
