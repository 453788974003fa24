/*
 * Checks that a number ends up in one canonical form whether it comes from text, a double or an
 * integer, and that printing, ordering and conversion to fixed-width integers all respect its
 * exact value. Most tests are tables whose rows sit on either side of a boundary, such as the
 * int64 limits or the 53 significant bits of a double. Text inputs go through P, so a row that
 * fails to parse is reported with its text.
 */
#include "plugin/value/number.h"

#include <gtest/gtest.h>

#include <limits>

#include "plugin/value/integer_conversion.h"

namespace tf {
namespace {

using Kind = Number::Kind;

Number P(std::string_view s) {
  // A failed parse is recorded but not fatal: zero stands in, so the remaining checks run without
  // dereferencing an empty optional.
  auto n = Number::Parse(s);
  EXPECT_TRUE(n.has_value()) << s;
  return n.value_or(Number());
}

// The kind depends on the exact value, not on the spelling or size. 2^63 is just past int64 but is
// a power of two, so it is a double; -(2^63 + 1) needs 64 significant bits, so it stays decimal.
// Likewise 1e22 fits because 5^22 is below 2^53, while 5^30 in 1e30 is not.
TEST(Number, ParseChoosesTheWireForm) {
  struct Case {
    const char* text;
    Kind kind;
    const char* printed;
  } cases[] = {
      {"0", Kind::kInt, "0"},
      {"-0", Kind::kInt, "0"},
      {"+3", Kind::kInt, "3"},
      {"7.", Kind::kInt, "7"},
      {"1e3", Kind::kInt, "1000"},
      {"1500e-2", Kind::kInt, "15"},
      {"9223372036854775807", Kind::kInt, "9223372036854775807"},
      {"-9223372036854775808", Kind::kInt, "-9223372036854775808"},
      {"9223372036854775808", Kind::kDouble, "9223372036854775808"},
      {"-9223372036854775809", Kind::kDecimal, "-9223372036854775809"},
      {"1.50", Kind::kDouble, "1.5"},
      {".5", Kind::kDouble, "0.5"},
      {"0.1", Kind::kDecimal, "0.1"},
      {"-0.000123", Kind::kDecimal, "-0.000123"},
      {"123456789012345678901234567890.5", Kind::kDecimal, "123456789012345678901234567890.5"},
      {"1e30", Kind::kDecimal, "1000000000000000000000000000000"},
      {"1e22", Kind::kDouble, "10000000000000000000000"},
      {"Inf", Kind::kDouble, "+Inf"},
      {"-Inf", Kind::kDouble, "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Number n = P(c.text);
    EXPECT_EQ(n.kind(), c.kind);
    EXPECT_EQ(n.to_string(), c.printed);
  }
}

TEST(Number, ParseRefusesNonNumbers) {
  for (const char* text : {"", "-", "+", ".", "e5", "1e", "1e+", "1.2.3", "0x10", "nan", " 1",
                           "1 ", "1,5", "1e999999999", "1e-999999999"}) {
    EXPECT_FALSE(Number::Parse(text).has_value()) << text;
  }
}

TEST(Number, EqualValuesAreEqualWhateverTheirSource) {
  EXPECT_EQ(*Number::FromDouble(2.0), Number(2));
  EXPECT_EQ(P("2.50"), *Number::FromDouble(2.5));
  EXPECT_EQ(Number::FromUint64(uint64_t{1} << 63), P("9223372036854775808"));
  EXPECT_EQ(Number::FromUint64(UINT64_MAX).to_string(), "18446744073709551615");
  // The double's signed zero has to collapse into the plain integer zero, or two zeros would
  // compare unequal.
  EXPECT_EQ(*Number::FromDouble(-0.0), Number(0));
  // The float64 nearest to 0.1 is not the decimal 0.1.
  EXPECT_NE(P("0.1"), *Number::FromDouble(0.1));
  EXPECT_FALSE(Number::FromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
}

// Neighbours are chosen so that comparing through doubles would fail: 1.0000000000000000000001
// would round to 1, and 1e400 would overflow to infinity. The double nearest to 0.1 is slightly
// larger than 0.1, hence its place after the decimal.
TEST(Number, OrdersByExactValue) {
  std::vector<Number> ascending = {
      P("-Inf"), Number(INT64_MIN), P("-9.5"), P("-0.5"), Number(0),
      P("0.1"),  *Number::FromDouble(0.1), Number(1), P("1.0000000000000000000001"),
      P("18446744073709551616"), P("1e400"), P("Inf"),
  };
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(Number::Compare(ascending[i], ascending[j]), i < j ? -1 : (i > j ? 1 : 0))
          << ascending[i].to_string() << " vs " << ascending[j].to_string();
    }
  }
}

// Exponent form starts below 10^-4 or once ten digits cannot hold the integer part. In the tie
// rows, 1234567890|5 keeps its even last digit while 1234567891|5 moves up to 1234567892.
TEST(Number, GoTextUsesTenSignificantDigits) {
  struct Case {
    Number n;
    const char* go;
  } cases[] = {
      {Number(0), "0"},
      {Number(5000000000), "5000000000"},
      {Number(2147483648), "2147483648"},
      {P("32.1"), "32.1"},
      {P("-1.5"), "-1.5"},
      {P("0.0001234"), "0.0001234"},
      {P("0.00001234"), "1.234e-05"},
      {P("12345678901234567890"), "1.23456789e+19"},
      {Number(12345678905), "1.23456789e+10"},  // exactly half: to even
      {Number(12345678915), "1.234567892e+10"},
      {Number(99999999999), "1e+11"},
      {*Number::FromDouble(1e21), "1e+21"},
      {P("Inf"), "+Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.n.to_go_string(), c.go) << c.n.to_string();
}

TEST(Number, IntegerConversionsUseTheFrameworkTexts) {
  auto i32 = NumberToInt32(Number(INT32_MIN));
  ASSERT_TRUE(i32.ok());
  EXPECT_EQ(*i32, INT32_MIN);
  auto i64 = NumberToInt64(*Number::FromDouble(-3.0));
  ASSERT_TRUE(i64.ok());
  EXPECT_EQ(*i64, -3);

  // `wide` selects the 64-bit conversion. Infinity counts as a non-integer rather than as out of
  // range, and the range message keeps all twenty digits where to_go_string() would give
  // 1.23456789e+19.
  struct Case {
    bool wide;
    Number n;
    const char* message;
  } failures[] = {
      {true, P("32.1"), "Value 32.1 is not an integer."},
      {false, P("32.1"), "Value 32.1 is not an integer."},
      {true, P("Inf"), "Value +Inf is not an integer."},
      {true, P("12345678901234567890"),
       "Value 12345678901234567890 cannot be represented as a 64-bit integer."},
      {false, Number(2147483648),
       "Value 2147483648 cannot be represented as a 32-bit integer."},
      {false, Number(5000000000),
       "Value 5000000000 cannot be represented as a 32-bit integer."},
  };
  for (const auto& c : failures) {
    // Each row must be a failing conversion, because error() is read without testing ok() first.
    std::string got = c.wide ? NumberToInt64(c.n).error().message()
                             : NumberToInt32(c.n).error().message();
    EXPECT_EQ(got, c.message);
  }
}

}  // namespace
}  // namespace tf
