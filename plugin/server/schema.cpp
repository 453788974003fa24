#include "plugin/server/schema.h"

#include <algorithm>

namespace plugin::server {

namespace {

const char* KindName(DescriptionKind kind) { return kind == DescriptionKind::kMarkdown ? "markdown" : "plain"; }

void Compare(std::string& out, const std::string& where, const std::string& what, const std::string& a,
             const std::string& b) {
  if (a != b) out += where + what + " " + a + ", " + b + "\n";
}

std::string Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

tf::Type Schema::ObjectType() const {
  std::map<std::string, tf::Type> types;
  for (const Attribute& a : block.attributes) types.emplace(a.name, a.type);
  return tf::Type::Object(std::move(types));
}

const Attribute* Schema::Find(const std::string& name) const {
  for (const Attribute& a : block.attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

Schema Schema::SortedByName() const {
  Schema sorted = *this;
  std::sort(sorted.block.attributes.begin(), sorted.block.attributes.end(),
            [](const Attribute& a, const Attribute& b) { return a.name < b.name; });
  return sorted;
}

std::string SchemaDifference(const Schema& a_in, const Schema& b_in) {
  const Schema a = a_in.SortedByName(), b = b_in.SortedByName();
  std::string out;
  Compare(out, "", "version", std::to_string(a.version), std::to_string(b.version));
  Compare(out, "block ", "description", a.block.description, b.block.description);
  Compare(out, "block ", "description kind", KindName(a.block.description_kind), KindName(b.block.description_kind));
  for (const Attribute& x : a.block.attributes) {
    const std::string where = "attribute \"" + x.name + "\": ";
    const Attribute* y = b.Find(x.name);
    if (y == nullptr) {
      out += where + "missing in the second schema\n";
      continue;
    }
    Compare(out, where, "type", x.type.to_json(), y->type.to_json());
    Compare(out, where, "required", Flag(x.required), Flag(y->required));
    Compare(out, where, "optional", Flag(x.optional), Flag(y->optional));
    Compare(out, where, "computed", Flag(x.computed), Flag(y->computed));
    Compare(out, where, "sensitive", Flag(x.sensitive), Flag(y->sensitive));
    Compare(out, where, "description", x.description, y->description);
    Compare(out, where, "description kind", KindName(x.description_kind), KindName(y->description_kind));
    Compare(out, where, "deprecated", Flag(x.deprecated), Flag(y->deprecated));
    Compare(out, where, "deprecation message", x.deprecation_message, y->deprecation_message);
  }
  for (const Attribute& y : b.block.attributes) {
    if (a.Find(y.name) == nullptr) out += "attribute \"" + y.name + "\": missing in the first schema\n";
  }
  return out;
}

}  // namespace plugin::server
