/*
 * Checks that DnsName takes an array holding a __dns_name__ object and reports other shapes, and
 * that record identifiers survive composing and parsing while incomplete ones are refused. The
 * cases run on literals alone, with no server.
 */
#include "brackenfold/freeipa/dns_names.h"

#include <gtest/gtest.h>

#include "brackenfold/freeipa/dns_record_id.h"

namespace brackenfold {
namespace {

TEST(DnsNames, NameOutOfObjectFormIsAClientError) {
  // In turn: a bare string, an empty array, an array of a plain string, and an object without the
  // __dns_name__ key.
  const freeipa::Json forms[] = {
      freeipa::Json("example.test."),
      freeipa::Json(freeipa::Json::Array{}),
      freeipa::Json(freeipa::Json::Array{freeipa::Json("example.test.")}),
      freeipa::Json(freeipa::Json::Array{freeipa::Json(freeipa::Json::Object{{"name", freeipa::Json("x")}})}),
  };
  for (const auto& form : forms) {
    // Fresh for each form, so that an error from one cannot satisfy the check of the next.
    tf::Diagnostics diags;
    EXPECT_FALSE(DnsName(form, "idnsname", diags));
    ASSERT_TRUE(diags.has_error());
  }
  tf::Diagnostics diags;
  auto ok = DnsName(freeipa::Json(freeipa::Json::Array{freeipa::Json(
                        freeipa::Json::Object{{"__dns_name__", freeipa::Json("example.test.")}})}),
                    "idnsname", diags);
  EXPECT_EQ(ok, "example.test.");
  EXPECT_FALSE(diags.has_error());
}

TEST(DnsRecordId, RoundTripsThroughImport) {
  // The last case has a set identifier that is empty yet present: its trailing "_" keeps it apart
  // from having none.
  struct Case {
    DnsRecordId id;
    std::string text;
  } cases[] = {
      {{"example.test.", "www", "A", std::nullopt}, "example.test._www_A"},
      {{"example.test.", "_ldap._tcp", "SRV", std::nullopt}, "example.test.__ldap._tcp_SRV"},
      {{"example.test", "mail", "MX", "eu_west"}, "example.test_mail_MX_eu_west"},
      {{"example.test", "txt_a", "TXT", ""}, "example.test_txt_a_TXT_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeDnsRecordId(c.id), c.text);
    auto parsed = ParseDnsRecordId(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.status().ToString();
    EXPECT_EQ(parsed->zone, c.id.zone);
    EXPECT_EQ(parsed->name, c.id.name);
    EXPECT_EQ(parsed->type, c.id.type);
    EXPECT_EQ(parsed->set_identifier, c.id.set_identifier);
  }
  // Lowering reaches past ASCII; checked one way only, since the capitals cannot be read back.
  EXPECT_EQ(ComposeDnsRecordId({"z", "WWW.Ünï", "A", std::nullopt}), "z_www.ünï_A");
}

TEST(DnsRecordId, RefusesWhatNamesNoRecord) {
  // A missing type, a lower-case type, an empty zone and an empty name are each refused.
  for (const char* text : {"", "example.test", "example.test_www", "example.test_www_a", "_www_A",
                           "example.test__A"}) {
    EXPECT_FALSE(ParseDnsRecordId(text).ok()) << text;
  }
}

}  // namespace
}  // namespace brackenfold
