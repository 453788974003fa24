/*
 * Checks how record values are normalized, when two spellings count as one value, and what the
 * list functions keep. The tables pair a type with inputs that succeed and inputs that must be
 * left alone, since an unreadable value is expected back unchanged rather than as an error.
 */
#include "freeipa/dns_record_value.h"

#include <gtest/gtest.h>

namespace freeipa {
namespace {

// What FreeIPA stores for a value (dns.py `_normalize_parts` with ipalib's
// Int and DNSNameParam): Python reads "010" as octal.
TEST(DnsRecordValue, NormalizedAsFreeIPAStoresIt) {
  // `stored` equals `value` in the cases where nothing may be rewritten, either for the type or
  // because a field cannot be read.
  struct Case {
    const char *type, *value, *stored;
  } cases[] = {
      {"MX", "010   mx1.example.test.", "8 mx1.example.test."},
      {"MX", "10 mx1.example.test.", "10 mx1.example.test."},
      {"MX", "0x10 Mx1.Example.Test.", "16 Mx1.Example.Test."},
      {"MX", "10.9 mx.", "10 mx."},
      {"MX", "+7 mx.", "7 mx."},
      {"MX", "09 mx.", "09 mx."},    // not octal: FreeIPA cannot read it and keeps it
      {"MX", "10 a b", "10 a b"},    // three fields for two parts
      {"MX", "0 mx.", "0 mx."},
      {"SRV", "0 05 0389 ldap.example.test.", "0 05 0389 ldap.example.test."},
      {"SRV", "00 05 010 ldap.example.test.", "0 5 8 ldap.example.test."},
      {"SRV", "1  2 389\tbücher.example.", "1 2 389 xn--bcher-kva.example."},
      {"SSHFP", "01 1 AB CD", "1 1 AB CD"},
      {"CNAME", "Bücher.example.test.", "xn--bcher-kva.example.test."},
      {"TXT", "010  x", "010  x"},
      {"A", "192.0.2.1", "192.0.2.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizedRecordValue(c.type, c.value), c.stored) << c.type << " " << c.value;
}

TEST(DnsRecordValue, SameValueInFreeIPAsNormalizedForm) {
  // `same` is false both for values that differ in meaning and for types compared exactly.
  struct Case {
    const char *type, *a, *b;
    bool same;
  } cases[] = {
      {"MX", "010   MX.Example.Test.", "8 mx.example.test.", true},
      {"MX", "010 mx.example.test.", "10 mx.example.test.", false},
      {"SRV", "0 05 010 ldap.example.test.", "0 5 8 ldap.example.test.", true},
      {"SSHFP", "01 01 ab cd", "1 1 AB CD", true},
      {"CNAME", "Web.Example.Test.", "web.example.test.", true},
      {"AAAA", "2001:DB8:0::1", "2001:db8::1", true},
      {"NS", "Bücher.example.test.", "xn--bcher-kva.example.test.", true},
      {"MX", "10 münchen.example.", "10 xn--mnchen-3ya.example.", true},
      {"PTR", "bücher.example.", "xn--bcher-kva.example.test.", false},
      {"MX", "10 mx.example.test.", "20 mx.example.test.", false},
      {"A", "192.0.2.1", "192.0.2.10", false},
      {"TXT", "a  b", "a b", false},  // TXT data is kept as written
      {"TXT", "A", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameRecordValue(c.type, c.a, c.b), c.same) << c.type << " " << c.a;
}

// The lists overlap in one value under two spellings, "012" being octal for 10. ValuesIn returns
// the spelling of its first list, while HeldSpellings returns the server's for the match and ours
// for the rest.
TEST(DnsRecordValue, DifferencesKeepOrderAndSpelling) {
  const std::vector<std::string> ours{"20 b.example.test.", "012 a.example.test."};
  const std::vector<std::string> server{"10 a.example.test.", "30 c.example.test."};
  EXPECT_EQ(ValuesIn("MX", ours, server), std::vector<std::string>{"012 a.example.test."});
  EXPECT_EQ(ValuesNotIn("MX", ours, server), std::vector<std::string>{"20 b.example.test."});
  // With the lists swapped, the result holds what only the server has.
  EXPECT_EQ(ValuesNotIn("MX", server, ours), std::vector<std::string>{"30 c.example.test."});
  EXPECT_EQ(HeldSpellings("MX", ours, server), (std::vector<std::string>{"20 b.example.test.", "10 a.example.test."}));
}

TEST(DnsRecordValue, RepeatsAreOneValue) {
  EXPECT_EQ(DistinctValues("A", {"192.0.2.5", "192.0.2.6", "192.0.2.5"}),
            (std::vector<std::string>{"192.0.2.5", "192.0.2.6"}));
  // The two differ in number form and case but are one value; the spelling kept is the first, not
  // the normalized one.
  EXPECT_EQ(DistinctValues("MX", {"010 mx.", "8 MX."}), std::vector<std::string>{"010 mx."});
  EXPECT_EQ(DistinctValues("TXT", {"a", "A"}), (std::vector<std::string>{"a", "A"}));
}

}  // namespace
}  // namespace freeipa
