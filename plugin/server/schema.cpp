/*
 * Implements lookups over a schema's attribute list and a textual comparison of two schemas.
 * SchemaDifference matches attributes by name and gathers one line per mismatch in a Differences
 * object, whose text it returns; an empty result means that no compared field differed.
 */
#include "plugin/server/schema.h"

#include <algorithm>
#include <map>

#include "plugin/value/go_text.h"

namespace plugin::server {

namespace {

std::string KindText(DescriptionKind kind) { return kind == DescriptionKind::kMarkdown ? "markdown" : "plain"; }
std::string BoolText(bool b) { return b ? "true" : "false"; }

// Collects "<where>: <field> <a>, <b>" lines for the fields that differ.
class Differences {
 public:
  template <class T, class Text>
  void Field(const std::string& where, const char* field, const T& a, const T& b, Text text) {
    // `text` runs just for values that differ. Versions 1 and 2 give the line "schema: version 1,
    // 2".
    if (a == b) return;
    Line(where + ": " + field + " " + text(a) + ", " + text(b));
  }
  void Line(const std::string& text) {
    // The newline goes between lines, so the result neither starts nor ends with one.
    if (!lines_.empty()) lines_ += '\n';
    lines_ += text;
  }
  std::string Take() { return std::move(lines_); }

 private:
  std::string lines_;
};

std::string Quoted(const std::string& s) { return tf::GoQuote(s); }

// The fields a block and an attribute share.
template <class Thing>
void CompareCommon(Differences& d, const std::string& where, const Thing& a, const Thing& b) {
  d.Field(where, "description", a.description, b.description, Quoted);
  d.Field(where, "description kind", a.description_kind, b.description_kind, KindText);
  d.Field(where, "deprecated", a.deprecated, b.deprecated, BoolText);
  d.Field(where, "deprecation message", a.deprecation_message, b.deprecation_message, Quoted);
}

}  // namespace

tf::Type Schema::ObjectType() const {
  std::map<std::string, tf::Type> types;
  // emplace keeps the first of two attributes with the same name, which agrees with Find.
  for (const auto& a : block.attributes) types.emplace(a.name, a.type);
  return tf::Type::Object(std::move(types));
}

// The pointer leads into this schema's own list and dangles once the schema is destroyed or the
// list reallocates. An unknown name gives nullptr.
const Attribute* Schema::Find(const std::string& name) const {
  for (const auto& a : block.attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

Schema Schema::SortedByName() const {
  Schema out = *this;
  // Stable, so attributes with equal names keep their relative order.
  std::stable_sort(out.block.attributes.begin(), out.block.attributes.end(),
                   [](const Attribute& x, const Attribute& y) { return x.name < y.name; });
  return out;
}

std::string SchemaDifference(const Schema& a, const Schema& b) {
  Differences d;
  auto number = [](int64_t v) { return std::to_string(v); };
  d.Field("schema", "version", a.version, b.version, number);
  CompareCommon(d, "block", a.block, b.block);

  // Keying by name makes the comparison ignore declaration order and sorts the report. The
  // pointers refer into `a` and `b`, which outlive both maps.
  std::map<std::string, const Attribute*> left, right;
  for (const auto& x : a.block.attributes) left.emplace(x.name, &x);
  for (const auto& x : b.block.attributes) right.emplace(x.name, &x);
  for (const auto& [name, x] : left) {
    std::string where = "attribute " + Quoted(name);
    auto it = right.find(name);
    if (it == right.end()) {
      d.Line(where + ": only in the first schema");
      continue;
    }
    const Attribute& y = *it->second;
    d.Field(where, "type", x->type, y.type, [](const tf::Type& t) { return t.to_json(); });
    d.Field(where, "required", x->required, y.required, BoolText);
    d.Field(where, "optional", x->optional, y.optional, BoolText);
    d.Field(where, "computed", x->computed, y.computed, BoolText);
    d.Field(where, "sensitive", x->sensitive, y.sensitive, BoolText);
    CompareCommon(d, where, *x, y);
  }
  // The first loop walks the left names and cannot see those found only on the right, so they are
  // reported here, after the other lines.
  for (const auto& [name, y] : right) {
    if (left.count(name) == 0) d.Line("attribute " + Quoted(name) + ": only in the second schema");
  }
  return d.Take();
}

}  // namespace plugin::server
