/*
 * Translates a framework schema into the server's form: the version goes on the schema, the
 * descriptions on its block, and each attribute is copied across before the result is sorted.
 */
#include "plugin/framework/wire_schema.h"

namespace fw {

namespace {

namespace wire = plugin::server;

// One template serves the block and the attributes, which have the same four description fields.
template <class Wire>
void Describe(const std::string& plain, const std::string& markdown, const std::string& deprecation, Wire& out) {
  out.description = markdown.empty() ? plain : markdown;
  out.description_kind = markdown.empty() ? wire::DescriptionKind::kPlain : wire::DescriptionKind::kMarkdown;
  out.deprecated = !deprecation.empty();
  out.deprecation_message = deprecation;
}

}  // namespace

plugin::server::Schema WireSchema(const Schema& schema) {
  wire::Schema out;
  out.version = schema.version;
  Describe(schema.description, schema.markdown_description, schema.deprecation_message, out.block);
  for (const Attribute& a : schema.attributes) {
    wire::Attribute w;
    w.name = a.name;
    w.type = a.type();
    w.required = a.required;
    w.optional = a.optional;
    w.computed = a.computed;
    w.sensitive = a.sensitive;
    Describe(a.description, a.markdown_description, a.deprecation_message, w);
    out.block.attributes.push_back(std::move(w));
  }
  // Sorting comes last, so the order in which a schema declares its attributes does not matter.
  return out.SortedByName();
}

}  // namespace fw
