// Framework values and model tables: text forms, equality, conversions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/data.h"
#include "plugin/framework/schema.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exact text forms, escapes and brackets included. The string case holds a quote, a newline, the
// byte 1 and an é: the first three come out escaped, the é as it is. An unknown element keeps its
// marker inside a known list, without quotes.
TEST(Values, TextForms) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {String::Null().ToString(), "<null>"},
      {String::Unknown().ToString(), "<unknown>"},
      {String::Known("a\"b\n\x01é").ToString(), R"("a\"b\n\x01é")"},
      {Bool::Known(false).ToString(), "false"},
      {Int32::Known(-7).ToString(), "-7"},
      {Int64::Known(int64_t{1} << 40).ToString(), "1099511627776"},
      {List::FromStrings({"a", "b"}).ToString(), R"(["a","b"])"},
      {List::Known({String::Known("a"), String::Unknown()}).ToString(), R"(["a",<unknown>])"},
      {Set::FromStrings({}).ToString(), "[]"},
      {Set::Null().ToString(), "<null>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Equality compares the state together with the stored value, so a null differs from a known empty
// value even though both read the same through the accessors.
TEST(Values, Equality) {
  EXPECT_EQ(String::Unknown(), String::Unknown());
  EXPECT_NE(String::Null(), String::Known(""));
  EXPECT_NE(Bool::Null(), Bool::Known(false));
  EXPECT_NE(List::Null(), List::FromStrings({}));
  EXPECT_NE(List::FromStrings({"a", "b"}), List::FromStrings({"b", "a"}));
  EXPECT_EQ(Set::FromStrings({"a", "b"}), Set::FromStrings({"b", "a"}));
  // Every member of the second set is in the first, so a check of membership from the second alone
  // would find them equal.
  EXPECT_NE(Set::FromStrings({"a", "b"}), Set::FromStrings({"a"}));
  // Accessors give the empty value for null and unknown.
  EXPECT_EQ(String::Unknown().ValueString(), "");
  EXPECT_EQ(Int64::Null().ValueInt64(), 0);
}

TEST(Values, IntegerConversionsUseTheFrameworksTexts) {
  // 2147483648 is 2^31, one more than the largest int32_t.
  auto too_big = Int32::FromTerraform(tf::Value::NumberVal(tf::Number(int64_t{2147483648})));
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().to_string(),
            "Value 2147483648 cannot be represented as a 32-bit integer.");
  auto fraction = Int64::FromTerraform(tf::Value::NumberVal(*tf::Number::Parse("32.1")));
  ASSERT_FALSE(fraction.ok());
  EXPECT_EQ(fraction.error().to_string(), "Value 32.1 is not an integer.");
  // An unknown number has no digits to check, so the conversion succeeds and stays unknown.
  EXPECT_EQ(Int32::FromTerraform(tf::Value::Unknown(tf::Type::Number()))->IsUnknown(), true);
}

TEST(Values, CollectionsAsPlainTexts) {
  EXPECT_THAT(*List::FromStrings({"a", "b"}).AsStrings(), ElementsAre("a", "b"));
  EXPECT_TRUE(List::Null().AsStrings()->empty());
  // The failing element is the second, hence index 1 in the error's path.
  auto unknown_element = List::Known({String::Known("a"), String::Unknown()}).AsStrings();
  ASSERT_FALSE(unknown_element.ok());
  EXPECT_EQ(unknown_element.error().path().to_string(), "[1]");
  EXPECT_FALSE(Set::Unknown().AsStrings().ok());
  // ValueStrings does not fail where AsStrings would: the null element becomes "", which a caller
  // cannot tell from a known empty text.
  EXPECT_THAT(List::Known({String::Known("a"), String::Null()}).ValueStrings(), ElementsAre("a", ""));
}

struct Model {
  String name;
  Int32 size;
  Set tags;
  // These names tie the members to the attributes of ModelSchema; Data matches the two by name, so
  // a change to one needs the same change in the other.
  static constexpr auto Fields() {
    return std::array{Field<Model>{"name", &Model::name}, Field<Model>{"size", &Model::size},
                      Field<Model>{"tags", &Model::tags}};
  }
};

Schema ModelSchema() {
  Schema s;
  s.attributes = {Attribute::String("name").Required(), Attribute::Int32("size").Optional(),
                  Attribute::StringSet("tags").Optional()};
  return s;
}

TEST(Values, ModelText) {
  Model m{String::Known("host1"), Int32::Null(), Set::FromStrings({"a", "b"})};
  EXPECT_EQ(ModelText(m), R"({"host1" <null> ["a","b"]})");
  // The names listed are masked, but a listed null still shows as <null>: name becomes *** while
  // size does not.
  EXPECT_EQ(ModelText(m, {"name", "size"}), R"({*** <null> ["a","b"]})");
}

TEST(Data, ModelRoundTrip) {
  // No value is passed, so the object starts out null and Set has to build it whole.
  Data state(Data::Kind::kState, ModelSchema().ObjectType());
  // The unknown size must survive both directions. The tags are compared as a set, so the test
  // does not depend on the order they come back in.
  Model in{String::Known("n"), Int32::Unknown(), Set::FromStrings({"b", "a"})};
  EXPECT_TRUE(state.Set(in).empty());
  Model out;
  EXPECT_TRUE(state.Get(&out).empty());
  EXPECT_EQ(out.name, in.name);
  EXPECT_TRUE(out.size.IsUnknown());
  EXPECT_EQ(out.tags, in.tags);
}

TEST(Data, ModelErrors) {
  // A model has no way to say that the whole object is null, so Get reports one error instead of
  // filling m with nulls.
  Data null_state(Data::Kind::kState, ModelSchema().ObjectType());
  Model m;
  tf::Diagnostics diags = null_state.Get(&m);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "Value Conversion Error");

  Schema wider = ModelSchema();
  // The object type now has an attribute that Model lacks; Set must refuse it, naming the
  // attribute, and not drop it silently.
  wider.attributes.push_back(Attribute::Bool("extra").Optional());
  Data state(Data::Kind::kPlan, wider.ObjectType());
  diags = state.Set(m);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_THAT(diags[0].detail, HasSubstr("Object defines fields not found in struct: extra."));

  // A size of 2^40 is a valid Terraform number but too large for the model's Int32, so the failure
  // appears at conversion and carries the attribute's path.
  Data plan(Data::Kind::kPlan, ModelSchema().ObjectType(),
            tf::Value::ObjectVal({{"name", tf::Value::StringVal("n")},
                                  {"size", tf::Value::NumberVal(tf::Number(int64_t{1} << 40))},
                                  {"tags", tf::Value::Null(tf::Type::Set(tf::Type::String()))}}));
  diags = plan.Get(&m);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].attribute->to_string(), "size");
  Int32 size;
  // The same bad value read singly gives a summary that starts with the kind of Data, here a plan.
  diags = plan.GetAttribute(tf::Path::Root("size"), &size);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "Plan Read Error");
}

TEST(Data, SetAttributeOnANullObject) {
  Data state(Data::Kind::kState, ModelSchema().ObjectType());
  // Writing one attribute of a null object creates the object, with the other attributes null.
  EXPECT_TRUE(state.SetAttribute(tf::Path::Root("name"), String::Known("x")).empty());
  EXPECT_EQ(state.Raw().to_string(), R"({"name":"x","size":<null>,"tags":<null>})");
  // A text does not fit the number attribute, so the write is refused.
  tf::Diagnostics wrong = state.SetAttribute(tf::Path::Root("size"), String::Known("x"));
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0].summary, "State Write Error");
}

// Number holds what no machine integer can: a 128-bit identifier must come
// back from the state digit for digit, and a fraction is not refused.
TEST(Data, NumberKeepsEveryDigit) {
  struct Serial {
    Number serial;
    static constexpr auto Fields() { return std::array{Field<Serial>{"serial", &Serial::serial}}; }
  };
  Schema s;
  s.attributes = {Attribute::Number("serial").Computed()};
  EXPECT_EQ(s.ObjectType().attribute_type("serial")->friendly_name(), "number");
  // The first text is 2^128 - 1, and the second is 2^53 + 1, the first whole number a double
  // cannot hold; a detour through a machine integer or a double would change at least one of the
  // three.
  for (const char* text : {"340282366920938463463374607431768211455", "9007199254740993", "-0.5"}) {
    Data state(Data::Kind::kState, s.ObjectType());
    ASSERT_TRUE(state.Set(Serial{Number::Known(*tf::Number::Parse(text))}).empty());
    Serial out;
    ASSERT_TRUE(state.Get(&out).empty());
    EXPECT_EQ(out.serial.ToString(), text);
    EXPECT_EQ(out.serial.ValueNumber().to_string(), text);
  }
  EXPECT_EQ(Number::Null().ToString(), "<null>");
  EXPECT_TRUE(Number::FromTerraform(tf::Value::Unknown(tf::Type::Number()))->IsUnknown());
  // An unset Number also stores zero, so the state alone tells these two apart.
  EXPECT_NE(Number::Null(), Number::Known(0));
  // A text of digits is not converted to a number.
  EXPECT_FALSE(Number::FromTerraform(tf::Value::StringVal("1")).ok());
}

}  // namespace
}  // namespace fw
