/*
 * Checks the two text forms of a path and then reading and replacing values through paths. The
 * access tests share a fixture with an object that has one attribute for each kind of step,
 * including a null nested object. Since SetAtPath returns a copy, each case can start again from
 * the same root.
 */
#include "plugin/value/path.h"

#include <gtest/gtest.h>

#include "plugin/value/path_access.h"

namespace tf {
namespace {

const Type kStr = Type::String();
Value S(std::string s) { return Value::StringVal(std::move(s)); }

TEST(Path, TextForms) {
  struct Case {
    Path path;
    const char* text;
    const char* steps;
  } cases[] = {
      {Path(), "", ""},
      {Path::Root("name"), "name", R"(AttributeName("name"))"},
      {Path::Root("a").Attribute("b"), "a.b", R"(AttributeName("a").AttributeName("b"))"},
      {Path::Root("l").Index(0).Attribute("x"), "l[0].x",
       R"(AttributeName("l").ElementKeyInt(0).AttributeName("x"))"},
      {Path::Root("m").Key("k"), R"(m["k"])", R"(AttributeName("m").ElementKeyString("k"))"},
      {Path::Root("s").Element(S("v")), R"(s[Value("v")])",
       R"(AttributeName("s").ElementKeyValue("v"))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.path.to_string(), c.text);
    EXPECT_EQ(c.path.to_step_string(), c.steps);
  }
  EXPECT_EQ(Path::Root("a").Index(1).Parent(), Path::Root("a"));
  // The two paths differ only in the kind of their last step.
  EXPECT_NE(Path::Root("a").Index(1), Path::Root("a").Key("1"));
}

// Members are initialised in declaration order, so `inner` has to come before `type` and `root`,
// which both use it.
class PathAccess : public ::testing::Test {
 protected:
  Type inner = Type::Object({{"n", Type::Number()}});
  Type type = Type::Object({{"id", kStr},
                            {"tags", Type::List(kStr)},
                            {"labels", Type::Map(kStr)},
                            {"inner", inner},
                            {"set", Type::Set(kStr)}});
  Value root = Value::ObjectVal({{"id", S("x")},
                                 {"tags", Value::StringList({"a", "b"})},
                                 {"labels", Value::MapVal(kStr, {{"k", S("v")}})},
                                 {"inner", Value::Null(inner)},
                                 {"set", Value::StringSet({"s"})}});
};

TEST_F(PathAccess, Get) {
  struct Case {
    Path path;
    Value want;
  } cases[] = {
      {Path(), root},
      {Path::Root("id"), S("x")},
      {Path::Root("tags").Index(1), S("b")},
      {Path::Root("labels").Key("k"), S("v")},
      {Path::Root("inner").Attribute("n"), Value::Null(Type::Number())},
      {Path::Root("set").Element(S("s")), S("s")},
  };
  for (const auto& c : cases) {
    auto got = GetAtPath(root, c.path);
    ASSERT_TRUE(got.ok()) << c.path.to_string() << ": " << got.error().to_string();
    EXPECT_EQ(*got, c.want) << c.path.to_string();
  }
  // An unknown list has no length to check against, so index 3 gives an unknown string; the known
  // two-element list below refuses index 2.
  EXPECT_EQ(*GetAtPath(Value::Unknown(type), Path::Root("tags").Index(3)), Value::Unknown(kStr));

  for (const Path& bad : {Path::Root("nope"), Path::Root("tags").Index(2),
                          Path::Root("tags").Index(-1), Path::Root("labels").Key("z"),
                          Path::Root("id").Attribute("x"), Path::Root("tags").Key("0"),
                          Path::Root("set").Element(S("t"))}) {
    auto got = GetAtPath(root, bad);
    ASSERT_FALSE(got.ok()) << bad.to_string();
    // Each bad path goes wrong at its last step, so the error's path equals the whole path. A
    // failure further up would report a shorter prefix.
    EXPECT_EQ(got.error().path(), bad) << got.error().to_string();
  }
}

TEST_F(PathAccess, Set) {
  // EXPECT is used because ASSERT returns void and cannot appear in a lambda that returns a value.
  // On failure a default Value goes back and the test continues.
  auto set = [&](const Value& from, const Path& p, Value v) {
    auto r = SetAtPath(from, p, std::move(v));
    EXPECT_TRUE(r.ok()) << p.to_string() << ": " << r.error().to_string();
    return r.ok() ? *r : Value();
  };
  Value v = set(root, Path::Root("tags").Index(0), S("z"));
  EXPECT_EQ(*v.attribute("tags"), Value::StringList({"z", "b"}));
  EXPECT_EQ(*v.attribute("id"), S("x"));  // siblings untouched

  v = set(root, Path::Root("labels").Key("new"), S("n"));
  // One entry was there before, so a length of 2 shows that the new key was added without dropping
  // the old one.
  EXPECT_EQ(v.attribute("labels")->length(), 2u);

  // Through a null object: the object appears with its other attributes null.
  v = set(root, Path::Root("inner").Attribute("n"), Value::NumberVal(4));
  EXPECT_EQ(*v.attribute("inner"), Value::ObjectVal({{"n", Value::NumberVal(4)}}));

  // Starting from a null root, setting one attribute must create the whole object with its full
  // type, not just the part that was set.
  v = set(Value::Null(type), Path::Root("id"), S("imported"));
  EXPECT_EQ(v.attribute("id")->as_string(), "imported");
  EXPECT_TRUE(v.attribute("tags")->is_null());
  EXPECT_EQ(v.type(), type);

  EXPECT_FALSE(SetAtPath(root, Path::Root("tags").Index(5), S("x")).ok());
  EXPECT_FALSE(SetAtPath(root, Path::Root("set").Element(S("s")), S("t")).ok());
  // The null root yields a null list for tags, which reading would accept, but an element cannot
  // be replaced in it.
  EXPECT_FALSE(SetAtPath(Value::Null(type), Path::Root("tags").Index(0), S("x")).ok());
}

}  // namespace
}  // namespace tf
