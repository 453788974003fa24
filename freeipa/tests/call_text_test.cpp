// Calls as trace lines show them, at one level (FREEIPA_LEVEL).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "freeipa/client.h"

namespace freeipa {
namespace {

// Checks the text that DescribeCall makes from a required and an optional argument record, without
// a client or server. It names the method and gives each record as JSON with the members a request
// would carry, and secrets are replaced by a mask. That text is meant for trace lines, so a secret
// must not appear in it.
TEST(DescribeCall, WritesSentMembersAndMasksPasswords) {
  HostAddArgs args{.Fqdn = "web.example.test"};
  HostAddOptionalArgs opt{.Description = "Web", .Userpassword = "Enrol-Me-123", .Force = false};
  const CallText add = DescribeCall(&args, &opt);
  EXPECT_EQ(add.method, "HostAdd");
  EXPECT_EQ(add.args, R"({"fqdn":"web.example.test"})");
  const std::string& text = add.opt_args;
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Enrol-Me-123")));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("userpassword":"********")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("force":false)"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("description":"Web")"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("random")));

  GroupDelArgs del{.Cn = {"a", "b"}};
  // No optional record prints as null, whereas a record with nothing to send prints as {}.
  EXPECT_EQ(DescribeCall(&del, nullptr).opt_args, "null");
  EXPECT_EQ(DescribeCall(&del, nullptr).args, R"({"cn":["a","b"]})");
  // Twenty digits exceed a signed 64-bit integer, so the serial stays a text.
  CertShowArgs show{.SerialNumber = "12345678901234567890"};
  EXPECT_EQ(DescribeCall(&show, nullptr).args, R"({"serial_number":"12345678901234567890"})");

  // A member command's list that names no member is not sent; a modify's is.
  HostAddManagedbyArgs managed{.Fqdn = "web.example.test"};
  // The list has one element, but it is empty, so it names no member and the key is dropped.
  HostAddManagedbyOptionalArgs none{.Host = std::vector<std::string>{""}};
  EXPECT_EQ(DescribeCall(&managed, &none).opt_args, "{}");
  HostModArgs mod{.Fqdn = "web.example.test"};
  // Here the empty list is kept, since it clears the attribute.
  HostModOptionalArgs cleared{.Krbprincipalname = std::vector<std::string>{}};
  EXPECT_EQ(DescribeCall(&mod, &cleared).opt_args, R"({"krbprincipalname":[]})");
}

// Every argument the description marks secret is masked, not only passwords.
TEST(DescribeCall, MasksDescribedSecrets) {
  // The required record may be null while the optional one is described.
  IdpAddOptionalArgs opt{.Ipaidpclientsecret = "S3CRET-value"};
  EXPECT_EQ(DescribeCall(nullptr, &opt).opt_args, R"({"ipaidpclientsecret":"********"})");
  PasswdArgs passwd{.Password = "S3CRET-value"};
  EXPECT_THAT(DescribeCall(&passwd, nullptr).args, ::testing::Not(::testing::HasSubstr("S3CRET")));
}

}  // namespace
}  // namespace freeipa
