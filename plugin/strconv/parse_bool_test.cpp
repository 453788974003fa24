/*
 * Runs ParseBool over one table that pairs each accepted spelling, and a range of near misses,
 * with the result it must give.
 */
#include "plugin/strconv/parse_bool.h"

#include <gtest/gtest.h>

namespace plugin::strconv {
namespace {

TEST(ParseBool, TakesGoWordsOnly) {
  struct Case {
    std::string_view text;
    std::optional<bool> want;
  } cases[] = {
      {"1", true}, {"t", true}, {"T", true}, {"TRUE", true}, {"true", true}, {"True", true},
      {"0", false}, {"f", false}, {"F", false}, {"FALSE", false}, {"false", false}, {"False", false},
      // Mixed case, padding, other words and empty text are not booleans.
      {"tRUE", std::nullopt}, {"fALSE", std::nullopt}, {" true", std::nullopt}, {"true ", std::nullopt},
      {"yes", std::nullopt}, {"on", std::nullopt}, {"2", std::nullopt}, {"", std::nullopt},
  };
  // The quotes in the message make padding and empty text visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(ParseBool(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace plugin::strconv
