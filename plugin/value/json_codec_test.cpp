#include "plugin/value/json_codec.h"

#include <gtest/gtest.h>

#include "plugin/value/msgpack_codec.h"

namespace tf {
namespace {

const Type kStr = Type::String();

TEST(JsonDecode, StateUpgradeOptionsReadOldState) {
  Type schema = Type::Object({{"name", kStr}, {"enabled", Type::Bool()}, {"ttl", Type::Number()}});
  std::string stored = R"({"name":"n","enabled":1,"ttl":"300","removed_attr":{"x":[1]}})";

  auto unknown_key = DecodeJson(R"({"removed_attr":1})", schema);
  ASSERT_FALSE(unknown_key.ok());
  EXPECT_EQ(unknown_key.error().message(), R"(unsupported attribute "removed_attr")");
  auto number_as_bool = DecodeJson(R"({"enabled":1})", schema);
  ASSERT_FALSE(number_as_bool.ok());
  EXPECT_EQ(number_as_bool.error().message(), "bool is required");

  auto v = DecodeJson(stored, schema, StateUpgradeJsonOptions());
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  EXPECT_EQ(*v, Value::ObjectVal({{"name", Value::StringVal("n")},
                                  {"enabled", Value::BoolVal(true)},
                                  {"ttl", Value::NumberVal(300)}}));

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
  for (const char* json : {R"({"a":1} x)", R"("s" "t")", "01", "[1] 2"}) {
    EXPECT_FALSE(DecodeJson(json, Type::Dynamic()).ok()) << json;
    EXPECT_FALSE(ImpliedJsonType(json).ok()) << json;
  }
  EXPECT_FALSE(DecodeJson(R"(["a"])", Type::Tuple({kStr, kStr})).ok());  // go-cty crashes here
}

TEST(JsonDecode, BigNumbersStayExactOnTheWayToMsgpack) {
  Type t = Type::Object({{"n", Type::Number()}});
  auto v = DecodeJson(R"({"n":123456789012345678901234567890.25})", t);
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  auto mp = EncodeMsgpack(*v, t);
  ASSERT_TRUE(mp.ok());
  EXPECT_NE(mp->find("123456789012345678901234567890.25"), std::string::npos);
}

TEST(JsonEncode, RefusesWhatJsonCannotHold) {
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
