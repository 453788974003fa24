/*
 * Table tests for IsNullValue, split into values that yield an answer and values that yield an
 * error. A row sets one form, both or neither, and a failure message identifies the row.
 */
#include "plugin/mux/destroy_plan.h"

#include <gtest/gtest.h>

namespace mux {
namespace {

TEST(IsNullValue, ReadsTheFirstTokenOfEitherForm) {
  struct Case {
    const char* name;
    plugin::server::DynamicValue value;
    bool is_null;
  };
  // A quoted "null" and an object with a null member are not null themselves, as the first
  // character settles it. In the last row the JSON {} outweighs a msgpack nil.
  const Case cases[] = {
      {"msgpack nil", {.msgpack = std::string("\xc0", 1)}, true},
      {"msgpack map", {.msgpack = "\x81\xa2id\xc0"}, false},
      {"msgpack unknown", {.msgpack = "\xd4\x00\x00"}, false},
      {"json null", {.json = "null"}, true},
      {"json null after space", {.json = " \n\tnull"}, true},
      {"json object", {.json = "{\"id\":null}"}, false},
      {"json list", {.json = "[]"}, false},
      {"json string", {.json = "\"null\""}, false},
      {"json number", {.json = "-1"}, false},
      {"json bool", {.json = "false"}, false},
      {"json wins over msgpack", {.msgpack = std::string("\xc0", 1), .json = "{}"}, false},
  };
  for (const Case& c : cases) {
    auto got = IsNullValue(c.value);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
    EXPECT_EQ(*got, c.is_null) << c.name;
  }
}

TEST(IsNullValue, RefusesWhatHoldsNoValue) {
  struct Case {
    plugin::server::DynamicValue value;
    const char* error;
  };
  // The rows reach the three error returns in turn: neither form set, nothing but spaces, and a
  // character that starts no JSON value.
  const Case cases[] = {
      {{}, "unable to read DynamicValue: DynamicValue had no JSON or msgpack data set"},
      {{.json = "  "}, "unable to read DynamicValue JSON token: EOF"},
      {{.json = "}"}, "unable to read DynamicValue JSON token: invalid character '}' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    auto got = IsNullValue(c.value);
    ASSERT_FALSE(got.ok()) << c.error;
    EXPECT_EQ(got.error().text, c.error);
  }
}

}  // namespace
}  // namespace mux
