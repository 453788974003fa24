/*
 * Tests CheckHost with lists of accepted and refused texts, and LoginForm with exact encoded
 * output.
 */
#include "host_check.h"

#include <gtest/gtest.h>

#include "form_encode.h"

namespace freeipa::detail {
namespace {

TEST(HostCheck, AcceptsNamesAndAddressesWithPorts) {
  for (const char* ok : {"ipa.example.test", "ipa.example.test.", "ipa.example.test:8443",
                         "localhost", "127.0.0.1", "127.0.0.1:443", "[::1]", "[2001:db8::1]:443",
                         "under_score.example", "a-b.c"}) {
    EXPECT_TRUE(CheckHost(ok).ok()) << ok;
  }
}

// Ports 0 and 65536 sit just outside the range, "::1" lacks its brackets, and "[::1]:" has a colon
// with no port after it.
TEST(HostCheck, RefusesAnythingElse) {
  for (const char* bad : {"", ":443", "ipa.example.test/evil", "user@ipa.example.test",
                          "ipa.example.test?x=1", "ipa example", "ipa.example.test:0",
                          "ipa.example.test:65536", "ipa.example.test:", "ipa..example",
                          "-ipa.example", "::1", "[::1", "[::1]x", "[zz::1]", "[::1]:",
                          "https://ipa.example.test", "ipa.example.test#x", "caf\xc3\xa9.example"}) {
    Status s = CheckHost(bad);
    EXPECT_FALSE(s.ok()) << bad;
    EXPECT_NE(s.ToString().find("invalid host"), std::string::npos);
  }
}

// The user is the first argument but the second field. A space becomes +, so a literal + must
// become %2B to stay distinct; empty values still write both field names.
TEST(FormEncode, LoginFormPutsPasswordFirst) {
  EXPECT_EQ(LoginForm("ad min", "p&s=w d"), "password=p%26s%3Dw+d&user=ad+min");
  EXPECT_EQ(LoginForm("a-_.~", "\xc3\xa9/+"), "password=%C3%A9%2F%2B&user=a-_.~");
  EXPECT_EQ(LoginForm("", ""), "password=&user=");
}

}  // namespace
}  // namespace freeipa::detail
