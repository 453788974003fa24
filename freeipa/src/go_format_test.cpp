/*
 * Pins the exact text of the Go-style formatters: both float forms, whole values through
 * Json::Format, and the type names. The two float tables share inputs such as 1000000 and -0.0,
 * which shows where the forms differ.
 */
#include "go_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace freeipa::detail {
namespace {

// Exponent form starts at a decimal exponent of 6 and below -4: 123456 stays plain while 1000000
// gives 1e+06, and 0.0001 stays while 0.00001 gives 1e-05.
TEST(GoFormat, FloatAsPercentV) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {42, "42"},          {123456, "123456"},     {1000000, "1e+06"},
      {1234567, "1.234567e+06"}, {0.00001, "1e-05"}, {0.0001, "0.0001"},
      {-2.5, "-2.5"},      {0, "0"},               {-0.0, "-0"},
      {1e21, "1e+21"},     {1e100, "1e+100"},      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},             {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendFloatG(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// 1e20 is still written out in full, and a small exponent has no leading zero: 1e-7 here, where
// the %v form pads to two digits.
TEST(GoFormat, FloatAsJsonNumber) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {42, "42"},           {1000000, "1000000"}, {1e20, "100000000000000000000"},
      {1e21, "1e+21"},      {1.5e21, "1.5e+21"},  {0.000001, "0.000001"},
      {0.0000001, "1e-7"},  {-1.25e-9, "-1.25e-9"}, {0.1, "0.1"}, {-0.0, "-0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendFloatJSON(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(GoFormat, ValuesAndKinds) {
  Json list(Json::Array{Json("a"), Json(1.0), Json(), Json(true), Json(Json::Array{})});
  EXPECT_EQ(list.Format(), "[a 1 <nil> true []]");
  // The members go in as b, a and must come out sorted.
  Json map(Json::Object{{"b", Json(Json::Array{Json("x")})}, {"a", Json(2.0)}});
  EXPECT_EQ(map.Format(), "map[a:2 b:[x]]");
  EXPECT_EQ(Json().Format(), "<nil>");

  EXPECT_STREQ(GoKindName(Json("s")), "string");
  EXPECT_STREQ(GoKindName(Json(1.0)), "float64");
  EXPECT_STREQ(GoKindName(Json(false)), "bool");
  EXPECT_STREQ(GoKindName(list), "[]interface {}");
  EXPECT_STREQ(GoKindName(map), "map[string]interface {}");
  EXPECT_STREQ(GoKindName(Json()), "<nil>");
}

}  // namespace
}  // namespace freeipa::detail
