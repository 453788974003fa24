#include "quillmoss/internal/resources/command_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoss {
namespace {

TEST(ArgsJson, WritesSentMembersAndMasksPasswords) {
  freeipa::HostAddArgs args{.Fqdn = "web.example.test"};
  freeipa::HostAddOptionalArgs opt{.Description = "Web", .Userpassword = "Enrol-Me-123", .Force = false};
  EXPECT_EQ(ArgsJson(freeipa::gen::kCmdHostAdd.req, &args), R"({"fqdn":"web.example.test"})");
  const std::string text = ArgsJson(freeipa::gen::kCmdHostAdd.opt, &opt);
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Enrol-Me-123")));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("userpassword":"********")"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("force":false)"));
  EXPECT_THAT(text, ::testing::HasSubstr(R"("description":"Web")"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("random")));
  EXPECT_EQ(ArgsJson(freeipa::gen::kCmdGroupDel.opt, nullptr), "null");

  freeipa::GroupDelArgs del{.Cn = {"a", "b"}};
  EXPECT_EQ(ArgsJson(freeipa::gen::kCmdGroupDel.req, &del), R"({"cn":["a","b"]})");
  freeipa::CertShowArgs show{.SerialNumber = "12345678901234567890"};
  EXPECT_EQ(ArgsJson(freeipa::gen::kCmdCertShow.req, &show), R"({"serial_number":"12345678901234567890"})");
}

TEST(HasErrorCode, FindsWrappedFreeIPAErrors) {
  auto not_found = freeipa::Status::FromError({.Message = "x", .Code = 4001, .Name = "NotFound"});
  EXPECT_TRUE(HasErrorCode(not_found, kNotFoundCode));
  EXPECT_TRUE(HasErrorCode(freeipa::Status::Wrap("reading", not_found), kNotFoundCode));
  EXPECT_FALSE(HasErrorCode(not_found, kEmptyModlistCode));
  // A message that merely names the error is not the error.
  EXPECT_FALSE(HasErrorCode(freeipa::Status::FromText("NotFound (4001): x"), kNotFoundCode));
}

}  // namespace
}  // namespace quillmoss
