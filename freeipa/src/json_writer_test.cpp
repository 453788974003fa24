/*
 * Checks JSON text in both directions: AppendJsonString for escapes, Dump for whole values and the
 * failure on a non-finite number, and Json::Parse for what it takes from a text. The parse cases
 * are compared through Dump, so they also depend on the writer.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace freeipa::detail {
namespace {

std::string Quoted(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"tab\tnl\ncr\rbs\\", R"("tab\tnl\ncr\rbs\\")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\xe2\x80\xa8 \xe2\x80\xa9", R"("\u2028 \u2029")"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"bad\xff end", R"("bad\ufffd end")"},
      {"\xc3", R"("\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.in), c.want) << c.in;
}

TEST(JsonWriter, ValuesWithSortedKeys) {
  // z goes in first and must come out last; 1.0 is written as 1.
  Json v(Json::Object{{"z", Json(1.0)}, {"a", Json(Json::Array{Json(), Json(false), Json("<")})}});
  Result<std::string> out = v.Dump();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, R"({"a":[null,false,"\u003c"],"z":1})");
}

TEST(JsonWriter, NonFiniteNumberFails) {
  // The number sits inside an array, so its failure has to reach Dump through the writer's status.
  Result<std::string> out = Json(Json::Array{Json(std::nan(""))}).Dump();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.status().ToString(), "json: unsupported value: NaN");
}

// In the list that starts with 1.5, the big integer makes the reader use markers: 0 to 3 stand for
// 1.5, the big integer, 2e3 and -0.25, while 9007199254740993 has only 16 digits and stays. 1e400
// fails because it has no finite double.
TEST(JsonParse, FirstValueOnly) {
  struct Case {
    const char* in;
    const char* want;  // Dump of the value, or "error"
  } cases[] = {
      {R"({"a":1} trailing {)", R"({"a":1})"},
      {R"([1,2]] garbage)", "[1,2]"},
      {"null}", "null"},
      {"nullx", "null"},
      {"  \"s\" \xff", R"("s")"},
      {"12 34", "12"},
      // Whole numbers keep their digits; other numbers beside them their values.
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {R"({"serial":[-123456789012345678901234567890,"123456789012345678901234567890"]} x)",
       R"({"serial":[-123456789012345678901234567890,"123456789012345678901234567890"]})"},
      {"[1.5,340282366920938463463374607431768211455,2e3,-0.25,9007199254740993]",
       "[1.5,340282366920938463463374607431768211455,2000,-0.25,9007199254740993]"},
      {"18446744073709551615", "18446744073709551615"},
      {"[1e400]", "error"},
      {"[1e400,123456789012345678901234567890]", "error"},
      {"[1-123456789012345678901234567890]", "error"},
      {"[1.5ee88,123456789012345678901234567890]", "error"},
      {"[123456789012345678901234567890,2.5ee88]", "error"},
      {"[\"a\xff\xc3\",\"\xe2\x82\xac\"]", "[\"a\xef\xbf\xbd\xef\xbf\xbd\",\"\xe2\x82\xac\"]"},
      {"", "error"},
      {"   ", "error"},
      {"{\"a\":", "error"},
      {"{\"a\":tru} x", "error"},
  };
  for (const Case& c : cases) {
    Result<Json> v = Json::Parse(c.in);
    if (std::string(c.want) == "error") {
      EXPECT_FALSE(v.ok()) << c.in;
      continue;
    }
    // Ends the test here on a failure, since the next line dereferences the result.
    ASSERT_TRUE(v.ok()) << c.in << ": " << v.status().ToString();
    EXPECT_EQ(*v->Dump(), c.want) << c.in;
  }
  EXPECT_EQ(Json::Parse("").status().ToString(), "unexpected end of JSON input");
}

}  // namespace
}  // namespace freeipa::detail
