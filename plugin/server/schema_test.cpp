// Wire schemas: equality and the difference text a multiplexer shows.
#include <gtest/gtest.h>

#include "plugin/server/schema.h"

namespace plugin::server {
namespace {

// The attributes are listed out of name order on purpose: SortedByName leaves groups, name and
// password at indices 0, 1 and 2, and the cases below change them by those indices.
Schema UserSchema() {
  Schema s;
  s.block.description = "A user";
  s.block.attributes = {
      Attribute{.name = "name", .type = tf::Type::String(), .required = true},
      Attribute{.name = "password", .type = tf::Type::String(), .optional = true, .sensitive = true},
      Attribute{.name = "groups", .type = tf::Type::Set(tf::Type::String()), .optional = true},
  };
  return s.SortedByName();
}

TEST(Schema, SortedByNameAndLookup) {
  Schema s = UserSchema();
  ASSERT_EQ(s.block.attributes.size(), 3u);
  EXPECT_EQ(s.block.attributes[0].name, "groups");
  EXPECT_EQ(s.block.attributes[2].name, "password");
  ASSERT_NE(s.Find("password"), nullptr);
  EXPECT_TRUE(s.Find("password")->sensitive);
  // A name the schema lacks gives null, not an empty attribute.
  EXPECT_EQ(s.Find("id"), nullptr);
  // Listed in another order than the sorted schema holds them, so the match must not depend on
  // attribute order.
  EXPECT_EQ(s.ObjectType(), tf::Type::Object({{"name", tf::Type::String()},
                                              {"password", tf::Type::String()},
                                              {"groups", tf::Type::Set(tf::Type::String())}}));
}

TEST(Schema, EqualityAndDifference) {
  struct Case {
    const char* name;
    // Applied to the second schema only, so each expected text gives the untouched value first and
    // the changed one after it.
    void (*change)(Schema&);
    std::string difference;
  };
  const Case cases[] = {
      {"same", [](Schema&) {}, ""},
      {"flag", [](Schema& s) { s.block.attributes[2].sensitive = false; },
       "attribute \"password\": sensitive true, false"},
      {"description kind", [](Schema& s) { s.block.description_kind = DescriptionKind::kMarkdown; },
       "block: description kind plain, markdown"},
      {"attribute description kind",
       [](Schema& s) { s.block.attributes[1].description_kind = DescriptionKind::kMarkdown; },
       "attribute \"name\": description kind plain, markdown"},
      {"type", [](Schema& s) { s.block.attributes[0].type = tf::Type::List(tf::Type::String()); },
       "attribute \"groups\": type [\"set\",\"string\"], [\"list\",\"string\"]"},
      {"missing attribute", [](Schema& s) { s.block.attributes.erase(s.block.attributes.begin()); },
       "attribute \"groups\": only in the first schema"},
      {"version and deprecation",
       [](Schema& s) {
         // Three changes give three lines: the schema's own first, then the attribute's, with a
         // newline between lines and none after the last.
         s.version = 1;
         s.block.attributes[1].deprecated = true;
         s.block.attributes[1].deprecation_message = "use login";
       },
       "schema: version 0, 1\n"
       "attribute \"name\": deprecated false, true\n"
       "attribute \"name\": deprecation message \"\", \"use login\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Schema a = UserSchema();
    Schema b = UserSchema();
    c.change(b);
    // Equality and the text are held to each other: the text is empty exactly when the schemas
    // compare equal.
    EXPECT_EQ(a == b, c.difference.empty());
    EXPECT_EQ(SchemaDifference(a, b), c.difference);
  }
  Schema a = UserSchema();
  Schema extra = UserSchema();
  // "uid" sorts after "password", so appending it keeps the attributes in name order without
  // another sort.
  extra.block.attributes.push_back(Attribute{.name = "uid", .type = tf::Type::Number(), .computed = true});
  EXPECT_EQ(SchemaDifference(a, extra), "attribute \"uid\": only in the second schema");
}

}  // namespace
}  // namespace plugin::server
