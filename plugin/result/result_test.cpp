/*
 * Checks that a result holds either a value or an error, that a held value can be moved out, and
 * that reading the side that is not there aborts with a message.
 */
#include "plugin/result/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace plugin {
namespace {

struct TestError {
  std::string text;
  std::string to_string() const { return "reading the file: " + text; }
};

using IntResult = BasicResult<int, TestError>;

TEST(BasicResult, HoldsAValueOrAnError) {
  IntResult good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  IntResult bad = TestError{"no such file"};
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "no such file");

  // Move-only values come out by move.
  BasicResult<std::unique_ptr<int>, TestError> owned = std::make_unique<int>(3);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);
}

// Reading past a failure ends the process with the error's text, whichever
// accessor does it.
TEST(BasicResultDeathTest, UncheckedAccessEndsTheProcessWithTheErrorText) {
  // EXPECT_DEATH takes a regular expression, so the parentheses are escaped. The words "reading
  // the file: " come from to_string(), which proves the message is not built from the bare text
  // field.
  const char* kText = "Result::value\\(\\) called on an error: reading the file: no such file";
  IntResult bad = TestError{"no such file"};
  const IntResult& const_bad = bad;
  BasicResult<std::string, TestError> bad_text = TestError{"no such file"};
  EXPECT_DEATH((void)bad.value(), kText);
  EXPECT_DEATH((void)*const_bad, kText);
  EXPECT_DEATH((void)std::move(bad).value(), kText);
  // operator-> goes through value(), so the process ends before size() is reached.
  EXPECT_DEATH((void)bad_text->size(), kText);

  IntResult good = 7;
  EXPECT_DEATH((void)good.error(), "Result::error\\(\\) called on a result holding a value");
}

}  // namespace
}  // namespace plugin
