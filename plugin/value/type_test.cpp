/*
 * Checks the friendly names, structural equality and JSON form of Type, with ParseTypeJson as the
 * reader of that form. The round-trip test ties both directions together: it writes a nested type,
 * compares the exact text, then parses it back and expects an equal type. Malformed input is run
 * from a table.
 */
#include "plugin/value/type.h"

#include <gtest/gtest.h>

#include "plugin/value/type_json.h"

namespace tf {
namespace {

TEST(Type, FriendlyNames) {
  EXPECT_EQ(Type::String().friendly_name(), "string");
  EXPECT_EQ(Type::Dynamic().friendly_name(), "dynamic");
  EXPECT_EQ(Type::Map(Type::Set(Type::Bool())).friendly_name(), "map of set of bool");
  EXPECT_EQ(Type::List(Type::Object({{"a", Type::Number()}})).friendly_name(), "list of object");
  EXPECT_EQ(Type::Tuple({Type::String()}).friendly_name(), "tuple");
}

TEST(Type, EqualityIsStructural) {
  auto obj = [](std::set<std::string> optional) {
    return Type::Object({{"a", Type::String()}, {"b", Type::List(Type::Number())}},
                        std::move(optional));
  };
  EXPECT_EQ(obj({}), obj({}));
  // Optional names take part in equality even when all attribute types match.
  EXPECT_NE(obj({}), obj({"b"}));
  EXPECT_NE(Type::List(Type::String()), Type::Set(Type::String()));
  EXPECT_NE(Type::Map(Type::String()), Type::Map(Type::Dynamic()));
  EXPECT_NE(Type::Tuple({Type::String()}), Type::Tuple({Type::String(), Type::String()}));
  EXPECT_EQ(Type(), Type::Dynamic());
}

TEST(Type, JsonRoundTripsIncludingEscapedNames) {
  Type t = Type::Object({{"a<b", Type::String()},
                         {"t", Type::Tuple({Type::Bool(), Type::Map(Type::Dynamic())})}},
                        {"t", "not-an-attribute"});
  EXPECT_EQ(t.to_json(),
            R"(["object",{"a\u003cb":"string","t":["tuple",["bool",["map","dynamic"]]]},["t"]])");
  auto back = ParseTypeJson(t.to_json());
  ASSERT_TRUE(back.ok()) << back.error().to_string();
  EXPECT_EQ(*back, t);
  // The dynamic type sits inside a map inside a tuple, so finding it takes a search of the whole
  // type.
  EXPECT_TRUE(t.has_dynamic());
  EXPECT_FALSE(Type::List(Type::String()).has_dynamic());
}

// The row ["list","nope"] shows that an error inside a nested type comes through unwrapped.
TEST(Type, JsonErrors) {
  struct Case {
    const char* json;
    const char* message;  // nullptr: any error
  } cases[] = {
      {R"("strin")", R"(invalid primitive type name "strin")"},
      {R"({})", "invalid type description"},
      {R"(1)", "invalid type description"},
      {R"([1,"string"])", "invalid complex type kind name"},
      {R"(["array","string"])", "invalid complex type kind name"},
      {R"(["list"])", "unexpected extra data in type description"},
      {R"(["list","string","x"])", "unexpected extra data in type description"},
      {R"(["object",{"a":"string"},["a"],[]])", "unexpected extra data in type description"},
      {R"(["tuple",{}])", nullptr},
      {R"(["object",["a"]])", nullptr},
      {R"(["object",{"a":"string"},[1]])", nullptr},
      {R"(["list","nope"])", R"(invalid primitive type name "nope")"},
      {R"("string" "string")", nullptr},
      {R"(["list","string"] x)", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto t = ParseTypeJson(c.json);
    // error() below may only be read after a failed parse, so a row that parses ends the test
    // here.
    ASSERT_FALSE(t.ok()) << c.json;
    if (c.message) {
      EXPECT_EQ(t.error().message(), c.message) << c.json;
    }
  }
}

}  // namespace
}  // namespace tf
