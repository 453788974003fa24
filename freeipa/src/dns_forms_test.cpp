/*
 * Checks the rewriting and comparing functions for zone names, record names, SOA mailboxes,
 * address lists and update policies. Tables of cases are used where one function takes many
 * inputs, and single expectations elsewhere; no case depends on another.
 */
#include "freeipa/dns_forms.h"

#include <gtest/gtest.h>

namespace freeipa {
namespace {

TEST(DnsForms, ReverseZoneNameFollowsFreeIPA) {
  // An empty `zone` means the network must be refused.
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
  // The network is printed on failure, since the loop gives each case the same source line.
  for (const auto& c : cases) EXPECT_EQ(ReverseZoneName(c.network), c.zone) << c.network;
}

TEST(DnsForms, NamesZoneIgnoresCaseFinalDotAndReverseSpelling) {
  EXPECT_TRUE(NamesZone("Example.Test", "example.test."));
  EXPECT_TRUE(NamesZone("192.0.2.0/24", "2.0.192.in-addr.arpa."));
  EXPECT_FALSE(NamesZone("example.test", "other.test."));
  // A /16 names 0.192.in-addr.arpa, the parent of the zone asked about, so a wider network must
  // not match.
  EXPECT_FALSE(NamesZone("192.0.2.0/16", "2.0.192.in-addr.arpa."));
}

TEST(DnsForms, SameRecordNameAcrossRelativeAbsoluteAndApex) {
  // `zone` is given with and without its final dot and in mixed case, because SameRecordName
  // brings it to one form before it looks at the names.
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
TEST(DnsForms, ZoneValuesInFreeIPAsForm) {
  EXPECT_EQ(SoaMailboxName("hostmaster@example.org"), "hostmaster.example.org.");
  // The dot in the local part must come out escaped, or "first" alone would read as the mailbox
  // and "last" as part of the domain.
  EXPECT_EQ(SoaMailboxName("first.last@example.org"), "first\\.last.example.org.");
  EXPECT_EQ(SoaMailboxName("hostmaster.example.org"), "hostmaster.example.org.");
  EXPECT_TRUE(SameDnsName("NS1.Example.Org", "ns1.example.org."));
  // Covers three changes at once: the blank after ";" goes, the IPv6 address turns to lower case,
  // and a final ";" is added.
  EXPECT_EQ(NormalizedAddressList("192.0.2.0/24; 2001:DB8::/32"), "192.0.2.0/24;2001:db8::/32;");
  EXPECT_EQ(NormalizedAddressList("any;"), "any;");
  // The "!" is set aside while the address is rewritten and then put back, and a word such as
  // "none" passes through as written.
  EXPECT_EQ(NormalizedAddressList("!2001:DB8:0::1;none"), "!2001:db8::1;none;");
  EXPECT_TRUE(SameSoaMailbox("first.last@example.org", "first\\.last.example.org."));
  // An unescaped dot makes a different mailbox, so only the escaped spelling above matches.
  EXPECT_FALSE(SameSoaMailbox("first.last@example.org", "first.last.example.org."));
  EXPECT_TRUE(SameAddressList("any", "any;"));
  EXPECT_FALSE(SameAddressList("any", "none;"));
}

// What FreeIPA fills in a zone created without them; a server showing
// these holds nothing the operator set.
TEST(DnsForms, WhatFreeIPAGivesANewZone) {
  EXPECT_TRUE(IsDefaultSoaMailbox("hostmaster"));
  EXPECT_TRUE(IsDefaultSoaMailbox("Hostmaster"));
  // Set by hand: an absolute name, even of the same mailbox.
  EXPECT_FALSE(IsDefaultSoaMailbox("hostmaster.example.test."));
  // Has no final dot, so it is the comparison with the bare word that refuses it, not the test for
  // an absolute name.
  EXPECT_FALSE(IsDefaultSoaMailbox("hostmaster.example.test"));
  EXPECT_TRUE(IsReverseZoneName("2.0.192.In-Addr.Arpa."));
  EXPECT_TRUE(IsReverseZoneName("8.b.d.0.1.0.0.2.ip6.arpa"));
  // The reverse suffix counts only at the end of the name.
  EXPECT_FALSE(IsReverseZoneName("in-addr.arpa.example.test."));
  struct Case {
    // `zone` decides which default applies: a reverse zone expects the one PTR grant, another zone
    // the three krb5-self grants.
    const char *policy, *zone;
    bool is_default;
  } cases[] = {
      {"grant EXAMPLE.TEST krb5-self * A; grant EXAMPLE.TEST krb5-self * AAAA; grant EXAMPLE.TEST krb5-self * SSHFP;",
       "example.test.", true},
      {"grant CORP.TEST krb5-self * A; grant CORP.TEST krb5-self * AAAA; grant CORP.TEST krb5-self * SSHFP;",
       "example.test.", true},
      {"grant EXAMPLE.TEST krb5-subdomain 2.0.192.in-addr.arpa. PTR;", "2.0.192.in-addr.arpa.", true},
      {"grant EXAMPLE.TEST krb5-subdomain 2.0.192.in-addr.arpa. PTR;", "2.0.192.in-addr.arpa", true},
      // another zone's policy, a type left out, realms that differ
      {"grant EXAMPLE.TEST krb5-subdomain 3.0.192.in-addr.arpa. PTR;", "2.0.192.in-addr.arpa.", false},
      {"grant EXAMPLE.TEST krb5-self * A; grant EXAMPLE.TEST krb5-self * AAAA;", "example.test.", false},
      {"grant A.TEST krb5-self * A; grant B.TEST krb5-self * AAAA; grant A.TEST krb5-self * SSHFP;", "example.test.",
       false},
      {"", "example.test.", false},
      {"grant ", "example.test.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDefaultUpdatePolicy(c.policy, c.zone), c.is_default) << c.policy;
}

}  // namespace
}  // namespace freeipa
