/*
 * Checks the JSON codec from outside: decoding with and without the state upgrade options, error
 * paths, damaged or deeply nested input, exact big numbers and values that JSON cannot express.
 * Several tests run a table of cases and print the failing one. Messages are compared as text, so
 * rewording an error in the codec or the parser breaks tests here.
 */
#include "plugin/value/json_codec.h"

#include <gtest/gtest.h>

#include "plugin/value/msgpack_codec.h"
#include "plugin/value/type_json.h"

namespace tf {
namespace {

const Type kStr = Type::String();

TEST(JsonDecode, StateUpgradeOptionsReadOldState) {
  Type schema = Type::Object({{"name", kStr}, {"enabled", Type::Bool()}, {"ttl", Type::Number()}});
  std::string stored = R"({"name":"n","enabled":1,"ttl":"300","removed_attr":{"x":[1]}})";

  // First the defaults: both things the upgrade options allow are errors without them.
  auto unknown_key = DecodeJson(R"({"removed_attr":1})", schema);
  ASSERT_FALSE(unknown_key.ok());
  EXPECT_EQ(unknown_key.error().message(), R"(unsupported attribute "removed_attr")");
  auto number_as_bool = DecodeJson(R"({"enabled":1})", schema);
  ASSERT_FALSE(number_as_bool.ok());
  EXPECT_EQ(number_as_bool.error().message(), "bool is required");

  auto v = DecodeJson(stored, schema, StateUpgradeJsonOptions());
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  // The nested removed_attr leaves no trace, and ttl turns from a string into a number, which the
  // default rules allow as well.
  EXPECT_EQ(*v, Value::ObjectVal({{"name", Value::StringVal("n")},
                                  {"enabled", Value::BoolVal(true)},
                                  {"ttl", Value::NumberVal(300)}}));

  // lenient_scalars stops at 1 and 0. The text from to_string includes the path, which message
  // leaves out.
  auto bad = DecodeJson(R"({"enabled":2})", schema, StateUpgradeJsonOptions());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().to_string(), R"(AttributeName("enabled"): bool is required)");
}

TEST(JsonDecode, ErrorsCarryTheirPath) {
  Type t = Type::Object({{"a", Type::List(Type::Number())}, {"m", Type::Map(kStr)}});
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"({"a":[1,"x"]})", R"(AttributeName("a").ElementKeyInt(1): a number is required)"},
      {R"({"m":{"k":[]}})", R"(AttributeName("m").ElementKeyString("k"): string is required)"},
  };
  for (const auto& c : cases) {
    auto r = DecodeJson(c.json, t);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

// go-cty stops reading after the first value; a state file with junk after
// it is damaged, so we refuse it.
TEST(JsonDecode, RefusesTrailingContent) {
  // JSON allows no digit after a leading zero, so 01 is not a single number.
  for (const char* json : {R"({"a":1} x)", R"("s" "t")", "01", "[1] 2"}) {
    EXPECT_FALSE(DecodeJson(json, Type::Dynamic()).ok()) << json;
    // ImpliedJsonType has no schema to mismatch, so a failure here comes from parsing.
    EXPECT_FALSE(ImpliedJsonType(json).ok()) << json;
  }
  EXPECT_FALSE(DecodeJson(R"(["a"])", Type::Tuple({kStr, kStr})).ok());  // go-cty crashes here
}

// Nested(2, "[", "1", "]") gives [[1]].
std::string Nested(int depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// Every reader recurses once per level: hostile nesting must end in an error,
// never in a stack overflow.
TEST(JsonDecode, DeepNestingIsAnErrorNotACrash) {
  const std::string kTooDeep = "invalid JSON: nested more than 512 levels deep";
  std::string deep_objects = Nested(50000, R"({"a":)", "1", "}");
  std::string deep_type = Nested(50000, R"(["list",)", R"("string")", "]");
  std::string type_bytes = Nested(600, R"(["list",)", R"("string")", "]");
  // A two-element array holding the type as bin16 and then nil. type_bytes has 600 * 8 + 8 + 600 =
  // 5408 bytes, or 0x1520, so the length bytes are 0x15 and 0x20.
  std::string dynamic_msgpack = "\x92\xc5" + std::string(1, static_cast<char>(type_bytes.size() >> 8)) +
                                std::string(1, static_cast<char>(type_bytes.size() & 0xff)) +
                                type_bytes + "\xc0";
  // The unclosed arrays must fail on depth before the end of input is noticed. The schema lacks
  // gone and the options would skip it, so there the limit has to act during parsing. 513 is the
  // first depth past the limit.
  struct Case {
    const char* name;
    Result<Value> result;
  } cases[] = {
      {"unbalanced arrays", DecodeJson(std::string(300000, '['), Type::Dynamic())},
      {"deep objects in stored state",
       DecodeJson(R"({"gone":)" + deep_objects + "}", Type::Object({{"name", kStr}}),
                  StateUpgradeJsonOptions())},
      {"deep type of a dynamic value",
       DecodeJson(R"({"value":null,"type":)" + deep_type + "}", Type::Dynamic())},
      {"deep type in msgpack", DecodeMsgpack(dynamic_msgpack, Type::Dynamic())},
      {"deep arrays without a schema", DecodeJsonImplied(Nested(513, "[", "1", "]"))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result.ok()) << c.name;
    // Searched rather than compared, as a path or a caller's own text may surround the message.
    EXPECT_NE(c.result.error().to_string().find(kTooDeep), std::string::npos)
        << c.name << ": " << c.result.error().to_string();
  }
  auto type = ParseTypeJson(deep_type);
  ASSERT_FALSE(type.ok());
  EXPECT_EQ(type.error().message(), kTooDeep);

  // The limit is the msgpack decoder's: 512 levels still read.
  auto at_limit = DecodeJsonImplied(Nested(512, "[", "1", "]"));
  EXPECT_TRUE(at_limit.ok()) << at_limit.error().to_string();
}

TEST(JsonDecode, BigNumbersStayExactOnTheWayToMsgpack) {
  Type t = Type::Object({{"n", Type::Number()}});
  auto v = DecodeJson(R"({"n":123456789012345678901234567890.25})", t);
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  auto mp = EncodeMsgpack(*v, t);
  ASSERT_TRUE(mp.ok());
  // The value has 32 digits, more than a double holds. The encoder writes such a number as a
  // string, so its digits show up literally in the bytes.
  EXPECT_NE(mp->find("123456789012345678901234567890.25"), std::string::npos);
}

TEST(JsonEncode, RefusesWhatJsonCannotHold) {
  // The second case fails inside the dynamic wrapper: Encode has started writing it when the
  // nested call meets the unknown.
  struct Case {
    Value value;
    Type type;
    const char* message;
  } cases[] = {
      {Value::ListVal(kStr, {Value::Unknown(kStr)}), Type::List(kStr), "value is not known"},
      {Value::Unknown(kStr), Type::Dynamic(), "value is not known"},
      {Value::NumberVal(*Number::Parse("-Inf")), Type::Number(),
       "cannot serialize infinity as JSON"},
  };
  for (const auto& c : cases) {
    auto r = EncodeJson(c.value, c.type);
    ASSERT_FALSE(r.ok()) << c.value.to_string();
    EXPECT_EQ(r.error().message(), c.message);
  }
}

}  // namespace
}  // namespace tf
