/*
 * Checks a configuration in two passes and gathers the problems as diagnostics instead of stopping
 * at the first. The first pass follows the schema: group rule, presence, then checks on the value,
 * which a missing or computed attribute never reaches. The second follows the configuration,
 * looking for set names the schema lacks.
 */
#include "plugin/legacy/validate.h"

#include <set>
#include <string>
#include <vector>

namespace legacy {

namespace {

// A name the object lacks gives a default-constructed value, so callers need not handle an empty
// optional.
tf::Value AttributeOf(const tf::Value& config, const std::string& name) {
  std::optional<tf::Value> v = config.attribute(name);
  return v ? *v : tf::Value();
}

// "\"user\" or \"group\"", in the group's order.
std::string Alternatives(const std::vector<std::string>& names) {
  // Three names a, b and c read as "a", "b" or "c", each in quotes.
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
  }
  return out;
}

// A group none of whose attributes is set; an unknown value may yet be.
void CheckAtLeastOne(const std::string& name, const std::vector<std::string>& group, const tf::Value& config,
                     std::set<std::vector<std::string>>& checked, tf::Diagnostics& diags) {
  // Several attributes may declare the same group; `checked` lets it report once, at the attribute
  // visited first. Order counts in the comparison, so {a, b} and {b, a} are two groups.
  if (group.empty() || !checked.insert(group).second) return;
  for (const std::string& member : group) {
    if (!AttributeOf(config, member).is_null()) return;
  }
  diags.add_attribute_error(tf::Path::Root(name), "Missing required argument",
                            group.size() == 1 ? "The argument " + Alternatives(group) + " must be set."
                                              : "One of " + Alternatives(group) + " must be set.");
}

}  // namespace

tf::Diagnostics ValidateConfig(const AttributeMap& schema, const tf::Value& config) {
  tf::Diagnostics diags;
  // Nothing is reported here, not even missing required attributes.
  if (config.is_null() || !config.is_known()) return diags;
  std::set<std::vector<std::string>> checkedGroups;
  for (const auto& [name, a] : schema) {
    CheckAtLeastOne(name, a.at_least_one_of, config, checkedGroups, diags);
    const tf::Value v = AttributeOf(config, name);
    bool present = !v.is_null();
    // An unknown value is not null and so counts as present: it satisfies `required` and is
    // refused on a computed attribute. The default function runs only when the configuration has
    // no value; if it fails, its error stands in place of the missing-argument one.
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
    if (a.computed) {
      diags.add_attribute_error(tf::Path::Root(name), "Computed attributes cannot be set",
                                "Computed attributes cannot be set, but a value was set for \"" + name + "\".");
      continue;
    }
    // A default alone is not checked further, and neither is a value not wholly known yet.
    if (v.is_null() || !v.is_wholly_known()) continue;
    // Only the first conflict is reported for an attribute. The break leaves just this loop, so
    // the checks below still run.
    for (const std::string& other : a.conflicts_with) {
      const tf::Value o = AttributeOf(config, other);
      if (!o.is_null() && o.is_known()) {
        diags.add_attribute_error(tf::Path::Root(name), "Conflicting configuration arguments",
                                  "\"" + name + "\": conflicts with " + other);
        break;
      }
    }
    // A number such as 1.5 stops here, so the attribute's own check sees only whole numbers for
    // kInt.
    if (a.type == ValueType::kInt && !v.as_number().is_integer()) {
      diags.add_attribute_error(tf::Path::Root(name), "Attribute must be a whole number, got " + v.as_number().to_string(),
                                "");
      continue;
    }
    if (a.validate) {
      for (const std::string& problem : a.validate(v)) diags.add_attribute_error(tf::Path::Root(name), problem, "");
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
