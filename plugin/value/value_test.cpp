/*
 * Exercises Value through its public factories and accessors, from equality and set handling to
 * attribute access, type sharing and text output. Several tests run a table of inputs with
 * expected results and print the values or the row's name on failure. Since operator== also
 * compares types, an EXPECT_EQ on two values checks the type along with the content, but it does
 * not cover refinements.
 */
#include "plugin/value/value.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

const Type kStr = Type::String();
Value S(std::string s) { return Value::StringVal(std::move(s)); }

TEST(Value, AccessorsReadEmptyForNullAndUnknown) {
  // Both values have type string, yet the number, bool and element accessors must answer too:
  // without known content, the state alone decides that the result is empty.
  for (const Value& v : {Value::Null(kStr), Value::Unknown(kStr)}) {
    EXPECT_EQ(v.as_string(), "");
    EXPECT_EQ(v.as_number(), Number(0));
    EXPECT_FALSE(v.as_bool());
    EXPECT_TRUE(v.elements().empty());
  }
  // A null counts as known, so code that wants actual content must rule out both null and unknown.
  EXPECT_TRUE(Value::Null(kStr).is_known());
  EXPECT_FALSE(Value::Unknown(kStr).is_known());
  EXPECT_FALSE(Value::Unknown(kStr).is_null());
  Value def;
  EXPECT_TRUE(def.is_null());
  EXPECT_TRUE(def.type().is_dynamic());
}

// A null string differs from an empty one, and a null list from an empty list. The items a, b and
// b, a, b make equal sets, while a, b and b, a make different lists. The numbers 2.0 and 2 are
// equal although they were made in different ways.
TEST(Value, Equality) {
  Refinements not_null;
  not_null.not_null = true;
  struct Case {
    Value a, b;
    bool equal;
  } cases[] = {
      {Value::Null(kStr), Value::Null(kStr), true},
      {Value::Null(kStr), Value::Null(Type::Number()), false},
      {Value::Null(kStr), S(""), false},
      {Value::Unknown(kStr), Value::Unknown(kStr, not_null), true},
      {Value::Unknown(kStr), S(""), false},
      {Value::Null(Type::List(kStr)), Value::StringList({}), false},
      {Value::StringList({"a", "b"}), Value::StringList({"b", "a"}), false},
      {Value::StringSet({"a", "b"}), Value::StringSet({"b", "a", "b"}), true},
      {Value::StringList({"a"}), Value::StringSet({"a"}), false},
      {Value::NumberVal(*Number::Parse("2.0")), Value::NumberVal(2), true},
      {Value::ObjectVal({{"a", S("x")}}), Value::ObjectVal({{"a", S("x")}}), true},
      {Value::ObjectVal({{"a", S("x")}}), Value::ObjectVal({{"a", Value::Null(kStr)}}), false},
  };
  for (const auto& c : cases) {
    // Compares the outcome of == with the expected flag, because some rows must come out unequal.
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.to_string() << " vs " << c.b.to_string();
  }
}

TEST(Value, SetsDropDuplicatesButNotUnknowns) {
  // Six elements become four: the two "a" strings merge and so do the two nulls, while both
  // unknowns stay. The expected text below also pins the order, with known strings first, then
  // unknowns, then the null.
  Value with_unknowns = Value::SetVal(kStr, {Value::Unknown(kStr), S("a"), Value::Unknown(kStr),
                                             S("a"), Value::Null(kStr), Value::Null(kStr)});
  ASSERT_EQ(with_unknowns.length(), 4u);
  EXPECT_EQ(with_unknowns.to_string(), R"(["a",<unknown>,<unknown>,<null>])");

  // An element holding an unknown cannot be proven equal to anything.
  Type obj = Type::Object({{"a", kStr}});
  Value partial = Value::ObjectVal({{"a", Value::Unknown(kStr)}});
  EXPECT_EQ(Value::SetVal(obj, {partial, partial}).length(), 2u);
  // With a concrete string in place of the unknown, the same kind of two-element input collapses
  // to one.
  Value whole = Value::ObjectVal({{"a", S("x")}});
  EXPECT_EQ(Value::SetVal(obj, {whole, whole}).length(), 1u);
}

TEST(Value, KnownnessPropagatesOutward) {
  Value inner = Value::ListVal(kStr, {S("a"), Value::Unknown(kStr)});
  Value outer = Value::ObjectVal({{"l", inner}, {"s", S("b")}});
  // is_known() looks only at the object itself, while is_wholly_known() also reports the unknown
  // inside the nested list.
  EXPECT_TRUE(outer.is_known());
  EXPECT_FALSE(outer.is_wholly_known());
  // A null attribute does not count as unknown, so the object around it stays wholly known.
  EXPECT_TRUE(Value::ObjectVal({{"s", Value::Null(kStr)}}).is_wholly_known());
}

TEST(Value, DynamicElementTypesResolveToTheConcreteOne) {
  // The null comes first on purpose: it must be skipped so that the number can set the element
  // type. The placeholders on both sides of the number are then retyped to match it.
  Value list = Value::ListVal(Type::Dynamic(),
                              {Value::Null(Type::Dynamic()), Value::NumberVal(1),
                               Value::Unknown(Type::Dynamic())});
  EXPECT_EQ(list.type(), Type::List(Type::Number()));
  EXPECT_EQ(list.elements()[0], Value::Null(Type::Number()));
  EXPECT_EQ(list.elements()[2], Value::Unknown(Type::Number()));
}

TEST(Value, AttributesOfNullAndUnknownObjects) {
  Type obj = Type::Object({{"id", kStr}, {"n", Type::Number()}});
  // The name is in the object's type, so the returned optional holds a value and may be
  // dereferenced, even though the object itself has no attributes stored.
  EXPECT_EQ(*Value::Null(obj).attribute("id"), Value::Null(kStr));
  EXPECT_EQ(*Value::Unknown(obj).attribute("n"), Value::Unknown(Type::Number()));
  EXPECT_FALSE(Value::Null(obj).attribute("nope").has_value());

  // Only id is given, so n has to be filled in from the object's type as a null number. The result
  // then has exactly the type obj again.
  Value imported = Value::Null(obj).with_attribute("id", S("x"));
  EXPECT_EQ(imported, Value::ObjectVal({{"id", S("x")}, {"n", Value::Null(Type::Number())}}));
  EXPECT_EQ(imported.type(), obj);
  // Here the object is known, so its entries are copied and id must survive the change to n.
  Value replaced = imported.with_attribute("n", Value::NumberVal(3));
  EXPECT_EQ(replaced.attribute("n")->as_number(), Number(3));
  EXPECT_EQ(replaced.attribute("id")->as_string(), "x");
}

// Sharing the schema's type must give the very value ObjectVal builds, and
// only when the attributes match it exactly: a dynamic attribute takes its
// value's type, optional attributes belong to constraints, not values.
TEST(Value, ObjectValOfTypeIsObjectValWithTheTypeShared) {
  Type obj = Type::Object({{"id", kStr}, {"tags", Type::List(kStr)}});
  Value tags = Value::StringList({"a"});
  struct Case {
    const char* name;
    Type type;
    std::map<std::string, Value> attrs;
  } cases[] = {
      {"exact match", obj, {{"id", S("x")}, {"tags", tags}}},
      {"nulls of the attribute types", obj, {{"id", Value::Null(kStr)}, {"tags", Value::Null(Type::List(kStr))}}},
      {"dynamic attribute", Type::Object({{"id", kStr}, {"any", Type::Dynamic()}}), {{"id", S("x")}, {"any", S("y")}}},
      {"optional attribute", Type::Object({{"id", kStr}, {"o", kStr}}, {"o"}), {{"id", S("x")}, {"o", S("y")}}},
      {"attribute of another type", obj, {{"id", S("x")}, {"tags", Value::NumberVal(1)}}},
      {"missing attribute", obj, {{"id", S("x")}}},
      {"other attribute", obj, {{"id", S("x")}, {"other", tags}}},
      {"not an object type", kStr, {{"id", S("x")}}},
  };
  for (const auto& c : cases) {
    // ObjectVal serves as the reference for each row, so the table needs inputs only. Both calls
    // take the map by value and leave the row's attributes intact.
    Value want = Value::ObjectVal(c.attrs);
    Value got = Value::ObjectValOfType(c.type, c.attrs);
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(got.type(), want.type()) << c.name;
    EXPECT_EQ(got.type().optional_attributes(), want.type().optional_attributes()) << c.name;
    EXPECT_EQ(got.is_wholly_known(), want.is_wholly_known()) << c.name;
  }
  // Replacing an attribute by a value of another type changes the type.
  Value dyn = Value::ObjectVal({{"any", S("y")}}).with_attribute("any", Value::NumberVal(2));
  // The string type of the old attribute no longer fits, so the object's type has to be built anew
  // with a number.
  EXPECT_EQ(dyn.type(), Type::Object({{"any", Type::Number()}}));
}

// Map keys print in sorted order, j before k, and set elements in canonical order, whatever order
// they were given in. Placeholders inside a collection print without quotes, which sets them apart
// from strings with the same text.
TEST(Value, TextForms) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {Value::Null(kStr), "<null>"},
      {Value::Unknown(Type::List(kStr)), "<unknown>"},
      {S("a\"b\n"), R"("a\"b\n")"},
      {Value::BoolVal(false), "false"},
      {Value::NumberVal(*Number::Parse("-12.5")), "-12.5"},
      {Value::StringList({}), "[]"},
      {Value::ListVal(kStr, {S("a"), Value::Unknown(kStr)}), R"(["a",<unknown>])"},
      {Value::StringSet({"b", "a"}), R"(["a","b"])"},
      {Value::MapVal(Type::Number(), {{"k", Value::NumberVal(1)}, {"j", Value::Null(Type::Number())}}),
       R"({"j":<null>,"k":1})"},
      {Value::ObjectVal({{"a", Value::BoolVal(true)}}), R"({"a":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.to_string(), c.text);
}

}  // namespace
}  // namespace tf
