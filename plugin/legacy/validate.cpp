#include "plugin/legacy/validate.h"

namespace legacy {

namespace {

tf::Value AttributeOf(const tf::Value& config, const std::string& name) {
  std::optional<tf::Value> v = config.attribute(name);
  return v ? *v : tf::Value();
}

}  // namespace

tf::Diagnostics ValidateConfig(const AttributeMap& schema, const tf::Value& config) {
  tf::Diagnostics diags;
  if (config.is_null() || !config.is_known()) return diags;
  for (const auto& [name, a] : schema) {
    const tf::Value v = AttributeOf(config, name);
    bool present = !v.is_null();
    if (!present && a.default_func) {
      auto d = a.default_func();
      if (!d.ok()) {
        diags.add_attribute_error(tf::Path::Root(name), "Failed to determine default value", d.error().to_string());
        continue;
      }
      present = !d->is_nil();
    }
    if (!present) {
      if (a.required) {
        diags.add_attribute_error(tf::Path::Root(name), "Missing required argument",
                                  "The argument \"" + name + "\" is required, but no definition was found.");
      }
      continue;
    }
    // A default alone is not checked further, and neither is a value not wholly known yet.
    if (v.is_null() || !v.is_wholly_known()) continue;
    for (const std::string& other : a.conflicts_with) {
      const tf::Value o = AttributeOf(config, other);
      if (!o.is_null() && o.is_known()) {
        diags.add_attribute_error(tf::Path::Root(name), "Conflicting configuration arguments",
                                  "\"" + name + "\": conflicts with " + other);
        break;
      }
    }
    if (a.type == ValueType::kInt && !v.as_number().is_integer()) {
      diags.add_attribute_error(tf::Path::Root(name), "Attribute must be a whole number, got " + v.as_number().to_string(),
                                "");
    }
  }
  for (const auto& [name, v] : config.entries()) {
    if (!schema.contains(name) && !v.is_null()) {
      diags.add_attribute_error(tf::Path::Root(name), "Invalid or unknown key", "");
    }
  }
  return diags;
}

}  // namespace legacy
