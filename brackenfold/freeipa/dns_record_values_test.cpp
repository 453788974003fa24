/*
 * Checks which spellings of a record value count as one record and which stay apart, and that the
 * list functions hand back values of their first list unchanged.
 */
#include "brackenfold/freeipa/dns_record_values.h"

#include <gtest/gtest.h>

namespace brackenfold {
namespace {

TEST(DnsRecordValues, SameValueInFreeIPAsNormalizedForm) {
  struct Case {
    const char *type, *a, *b;
    bool same;
  } cases[] = {
      {"MX", "010   MX.Example.Test.", "10 mx.example.test.", true},
      {"SRV", "0 05 0389 ldap.example.test.", "0 5 389 ldap.example.test.", true},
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
  // A mismatch does not stop the loop, so the type and first value in the message tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(SameRecordValue(c.type, c.a, c.b), c.same) << c.type << " " << c.a;
}

TEST(DnsRecordValues, DifferencesKeepOrderAndSpelling) {
  const std::vector<std::string> ours{"20 b.example.test.", "010 a.example.test."};
  const std::vector<std::string> server{"10 a.example.test.", "30 c.example.test."};
  // 010 and 10 are one preference, so the a.example.test. values match; the result has the 010
  // spelling because `ours` is the first argument. Swapping the lists below yields the server's
  // unmatched value instead.
  EXPECT_EQ(ValuesIn("MX", ours, server), std::vector<std::string>{"010 a.example.test."});
  EXPECT_EQ(ValuesNotIn("MX", ours, server), std::vector<std::string>{"20 b.example.test."});
  EXPECT_EQ(ValuesNotIn("MX", server, ours), std::vector<std::string>{"30 c.example.test."});
}

}  // namespace
}  // namespace brackenfold
