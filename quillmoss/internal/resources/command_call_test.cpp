#include "quillmoss/internal/resources/command_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoss {
namespace {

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
