#include "plugin/server/schema.h"

#include <algorithm>
#include <map>
#include <utility>

namespace plugin::server {
namespace {

std::string KindText(DescriptionKind kind) { return kind == DescriptionKind::kMarkdown ? "markdown" : "plain"; }
std::string FlagText(bool flag) { return flag ? "true" : "false"; }

// Adds "<what>: <field> <a>, <b>" when the two texts differ.
void Compare(std::string& out, const std::string& what, const std::string& field, const std::string& a,
             const std::string& b) {
  if (a == b) return;
  out += what + ": " + field + " " + a + ", " + b + "\n";
}

void CompareAttributes(std::string& out, const Attribute& a, const Attribute& b) {
  const std::string what = "attribute \"" + a.name + "\"";
  Compare(out, what, "type", a.type.friendly_name(), b.type.friendly_name());
  Compare(out, what, "required", FlagText(a.required), FlagText(b.required));
  Compare(out, what, "optional", FlagText(a.optional), FlagText(b.optional));
  Compare(out, what, "computed", FlagText(a.computed), FlagText(b.computed));
  Compare(out, what, "sensitive", FlagText(a.sensitive), FlagText(b.sensitive));
  Compare(out, what, "description", "\"" + a.description + "\"", "\"" + b.description + "\"");
  Compare(out, what, "description kind", KindText(a.description_kind), KindText(b.description_kind));
  Compare(out, what, "deprecated", FlagText(a.deprecated), FlagText(b.deprecated));
  Compare(out, what, "deprecation message", "\"" + a.deprecation_message + "\"",
          "\"" + b.deprecation_message + "\"");
}

std::map<std::string, const Attribute*> ByName(const Block& block) {
  std::map<std::string, const Attribute*> by_name;
  for (const Attribute& attribute : block.attributes) by_name.emplace(attribute.name, &attribute);
  return by_name;
}

}  // namespace

tf::Type Schema::ObjectType() const {
  std::map<std::string, tf::Type> types;
  for (const Attribute& attribute : block.attributes) types.emplace(attribute.name, attribute.type);
  return tf::Type::Object(std::move(types));
}

const Attribute* Schema::Find(const std::string& name) const {
  for (const Attribute& attribute : block.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

Schema Schema::SortedByName() const {
  Schema sorted = *this;
  std::stable_sort(sorted.block.attributes.begin(), sorted.block.attributes.end(),
                   [](const Attribute& a, const Attribute& b) { return a.name < b.name; });
  return sorted;
}

std::string SchemaDifference(const Schema& a, const Schema& b) {
  std::string out;
  Compare(out, "schema", "version", std::to_string(a.version), std::to_string(b.version));
  Compare(out, "block", "description", "\"" + a.block.description + "\"", "\"" + b.block.description + "\"");
  Compare(out, "block", "description kind", KindText(a.block.description_kind),
          KindText(b.block.description_kind));
  Compare(out, "block", "deprecated", FlagText(a.block.deprecated), FlagText(b.block.deprecated));
  Compare(out, "block", "deprecation message", "\"" + a.block.deprecation_message + "\"",
          "\"" + b.block.deprecation_message + "\"");
  const auto in_a = ByName(a.block);
  const auto in_b = ByName(b.block);
  for (const auto& [name, attribute] : in_a) {
    auto other = in_b.find(name);
    if (other == in_b.end()) {
      out += "attribute \"" + name + "\": present, absent\n";
    } else {
      CompareAttributes(out, *attribute, *other->second);
    }
  }
  for (const auto& [name, attribute] : in_b) {
    if (!in_a.contains(name)) out += "attribute \"" + name + "\": absent, present\n";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace plugin::server
