/*
 * Turns a provider's attribute tables into the schemas served to Terraform. Both public schema
 * functions go through WireSchema, which converts attribute by attribute and sorts by name; a
 * resource then gains an "id" if its table lacks one. EnvDefault builds default functions that
 * such tables can hold.
 */
#include "plugin/legacy/schema.h"

namespace legacy {

namespace {

using plugin::server::DescriptionKind;

plugin::server::Attribute WireAttribute(const std::string& name, const Attribute& a, DescriptionKind kind) {
  plugin::server::Attribute out;
  out.name = name;
  out.type = WireType(a.type);
  out.required = a.required;
  out.optional = a.optional;
  out.computed = a.computed;
  // A required attribute that a default would fill is served as optional.
  if (a.required && a.default_func) {
    // The default function is asked while the schema is built. A value relaxes the attribute,
    // since Terraform itself would refuse a configuration that leaves out a required one; an error
    // relaxes it too, and a nil result keeps it required.
    auto d = a.default_func();
    if (!d.ok() || !d->is_nil()) {
      out.required = false;
      out.optional = true;
    }
  }
  out.sensitive = a.sensitive;
  out.description = a.description;
  out.description_kind = a.description.empty() ? DescriptionKind::kPlain : kind;
  out.deprecated = !a.deprecated.empty();
  out.deprecation_message = a.deprecated;
  return out;
}

plugin::server::Schema WireSchema(const AttributeMap& attributes, DescriptionKind kind) {
  plugin::server::Schema schema;
  for (const auto& [name, a] : attributes) schema.block.attributes.push_back(WireAttribute(name, a, kind));
  return schema.SortedByName();
}

}  // namespace

DefaultFunc EnvDefault(std::string variable, FieldValue fallback, plugin::log::EnvLookup env) {
  return [variable = std::move(variable), fallback = std::move(fallback),
          env = std::move(env)]() -> tf::Result<FieldValue> {
    // Looked up at each call, not when the default is built; the text stays a string whatever the
    // attribute's type.
    std::optional<std::string> text = env(variable);
    if (text && !text->empty()) return FieldValue(*text);
    return fallback;
  };
}

plugin::server::Schema ProviderWireSchema(const Provider& provider) {
  return WireSchema(provider.schema, provider.description_kind);
}

plugin::server::Schema ResourceWireSchema(const Resource& resource, DescriptionKind kind) {
  plugin::server::Schema schema = WireSchema(resource.schema, kind);
  if (!resource.schema.contains("id")) {
    plugin::server::Attribute id;
    id.name = "id";
    id.type = tf::Type::String();
    id.optional = true;
    id.computed = true;
    schema.block.attributes.push_back(id);
    // The append breaks the name order WireSchema set, hence the second sort.
    schema = schema.SortedByName();
  }
  return schema;
}

}  // namespace legacy
