#include "freeipa/status.h"

#include <gtest/gtest.h>

#include <string>

namespace freeipa {
namespace {

// A caller that forgot ok() learns why the call failed instead of reading
// an empty value.
TEST(ResultDeathTest, UncheckedAccessEndsTheProcessWithTheStatusText) {
  const char* kText =
      "freeipa::Result::value\\(\\) called on an error: reading user alice: "
      "NotFound \\(4001\\): alice: user not found";
  Result<std::string> failed = Status::Wrap(
      "reading user alice", Status::FromError(Error{"alice: user not found", 4001, "NotFound"}));
  const Result<std::string>& const_failed = failed;
  EXPECT_DEATH((void)failed.value(), kText);
  EXPECT_DEATH((void)*const_failed, kText);
  EXPECT_DEATH((void)failed->size(), kText);
  EXPECT_DEATH((void)std::move(failed).value(), kText);

  Result<std::string> fine = std::string("alice");
  EXPECT_EQ(*fine, "alice");
}

}  // namespace
}  // namespace freeipa
