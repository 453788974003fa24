#include "brackenfold/freeipa/dns_names.h"

#include <gtest/gtest.h>

#include "brackenfold/freeipa/dns_record_id.h"

namespace brackenfold {
namespace {

TEST(DnsNames, ReverseZoneNameFollowsFreeIPA) {
  struct Case {
    const char* network;
    std::optional<std::string> zone;
  } cases[] = {
      {"192.0.2.0/24", "2.0.192.in-addr.arpa."},
      {"192.0.2.7", "2.0.192.in-addr.arpa."},  // a bare address counts as /24
      {"10.0.0.0/8", "10.in-addr.arpa."},
      {"172.16.0.0/20", "16.172.in-addr.arpa."},  // whole octets only
      {"2001:db8::/32", "8.b.d.0.1.0.0.2.ip6.arpa."},
      {"2001:db8::/33", "8.b.d.0.1.0.0.2.ip6.arpa."},
      {"192.0.2.0/33", std::nullopt},
      {"192.0.2.0/", std::nullopt},
      {"example.test", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReverseZoneName(c.network), c.zone) << c.network;
}

TEST(DnsNames, NamesZoneIgnoresCaseFinalDotAndReverseSpelling) {
  EXPECT_TRUE(NamesZone("Example.Test", "example.test."));
  EXPECT_TRUE(NamesZone("192.0.2.0/24", "2.0.192.in-addr.arpa."));
  EXPECT_FALSE(NamesZone("example.test", "other.test."));
  EXPECT_FALSE(NamesZone("192.0.2.0/16", "2.0.192.in-addr.arpa."));
}

TEST(DnsNames, SameRecordNameAcrossRelativeAbsoluteAndApex) {
  struct Case {
    const char *a, *b, *zone;
    bool same;
  } cases[] = {
      {"www", "www.example.test.", "example.test.", true},
      {"WWW", "www", "example.test.", true},
      {"@", "Example.Test.", "example.test", true},
      {"_ldap._tcp", "_ldap._tcp.example.test.", "Example.Test", true},
      {"www", "www.example.test", "example.test.", false},  // relative: www.example.test.example.test.
      {"www.other.test.", "www", "example.test.", false},
      {"www", "web", "example.test.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameRecordName(c.a, c.b, c.zone), c.same) << c.a << " " << c.b;
}

// The forms FreeIPA stores for what a zone is configured with.
TEST(DnsNames, ZoneValuesInFreeIPAsForm) {
  EXPECT_EQ(SoaMailboxName("hostmaster@example.org"), "hostmaster.example.org.");
  EXPECT_EQ(SoaMailboxName("first.last@example.org"), "first\\.last.example.org.");
  EXPECT_EQ(SoaMailboxName("hostmaster.example.org"), "hostmaster.example.org.");
  EXPECT_TRUE(SameDnsName("NS1.Example.Org", "ns1.example.org."));
  EXPECT_EQ(NormalizedAddressList("192.0.2.0/24; 2001:DB8::/32"), "192.0.2.0/24;2001:db8::/32;");
  EXPECT_EQ(NormalizedAddressList("any;"), "any;");
  EXPECT_EQ(NormalizedAddressList("!2001:DB8:0::1;none"), "!2001:db8::1;none;");
}

TEST(DnsNames, NameOutOfObjectFormIsAClientError) {
  const freeipa::Json forms[] = {
      freeipa::Json("example.test."),
      freeipa::Json(freeipa::Json::Array{}),
      freeipa::Json(freeipa::Json::Array{freeipa::Json("example.test.")}),
      freeipa::Json(freeipa::Json::Array{freeipa::Json(freeipa::Json::Object{{"name", freeipa::Json("x")}})}),
  };
  for (const auto& form : forms) {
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
  EXPECT_EQ(ComposeDnsRecordId({"z", "WWW.Ünï", "A", std::nullopt}), "z_www.ünï_A");
}

TEST(DnsRecordId, RefusesWhatNamesNoRecord) {
  for (const char* text : {"", "example.test", "example.test_www", "example.test_www_a", "_www_A",
                           "example.test__A"}) {
    EXPECT_FALSE(ParseDnsRecordId(text).ok()) << text;
  }
}

}  // namespace
}  // namespace brackenfold
