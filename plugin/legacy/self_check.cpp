/*
 * Checks a provider's attribute and resource tables for contradictions and returns them as text.
 * CheckDefinition runs CheckAttributes over the provider's own attributes, then CheckResource for
 * each resource, which runs CheckAttributes again and adds the rules on callbacks. They share one
 * list of problems and do not stop at the first, so one attribute can yield several lines.
 * SelfCheckDiagnostic wraps the joined text in an error for the user.
 */
#include "plugin/legacy/self_check.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace legacy {

namespace {

// The empty test is needed because all_of holds for an empty range. Comparing against character
// ranges keeps the result independent of the locale; a leading digit passes, so "2fa" is valid
// while "Name" and "my-name" are not.
bool ValidName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A computed attribute is never configured: no flag that acts on a
// configured value applies to it.
void CheckComputed(const Attribute& a, const std::function<void(const std::string&)>& report) {
  if (a.required || a.optional) report("Computed is offered only as neither Required nor Optional");
  if (!a.default_value.is_nil() || a.default_func) report("Default must be nil if computed");
  // Pairs whether a flag is in use with the name to report. A new Attribute field that acts on
  // configured values needs an entry here, or a computed attribute could carry it unnoticed.
  const std::pair<bool, const char*> configured_only[] = {
      {a.force_new, "force_new"},
      {!a.conflicts_with.empty(), "conflicts_with"},
      {!a.at_least_one_of.empty(), "at_least_one_of"},
      {static_cast<bool>(a.validate), "validate"},
      {static_cast<bool>(a.same_object), "same_object"},
      {static_cast<bool>(a.same_on_server), "same_on_server"},
      {static_cast<bool>(a.same_value), "same_value"},
      {a.kept_when_removed, "kept_when_removed"},
      {!a.refused_when_sent.empty(), "refused_when_sent"},
  };
  for (const auto& [set, flag] : configured_only) {
    if (set) report(std::string(flag) + " acts on a configured value: a computed attribute has none");
  }
}

// Spells a list as Go source does: a and b give []string{"a", "b"}, and no items give []string{}.
std::string GoStringSlice(const std::vector<std::string>& items) {
  std::string out = "[]string{";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "}";
}

void CheckAttributes(const AttributeMap& attributes, const std::set<std::string>& reserved, const std::string& where,
                     std::vector<std::string>& problems) {
  auto report = [&](const std::string& name, const std::string& what) {
    problems.push_back(where + name + ": " + what);
  };
  for (const auto& [name, a] : attributes) {
    if (!ValidName(name)) report(name, "Field name may only contain lowercase alphanumeric characters & underscores.");
    if (reserved.contains(name)) report(name, "is a reserved field name");
    if (a.required && a.optional) report(name, "Optional or Required must be set, not both");
    if (!a.required && !a.optional && !a.computed) {
      report(name, "One of optional, required, or computed must be set");
    }
    if (a.computed) CheckComputed(a, [&](const std::string& what) { report(name, what); });
    if (a.cleared_at_plan && (!a.computed || a.type != ValueType::kStringList)) {
      report(name, "cleared_at_plan is only offered for a computed list of strings");
    }
    if (!a.default_value.is_nil() && a.required) report(name, "Default must be nil if required");
    // A list default gets this one message; the type comparison below leaves lists out so that it
    // is not reported twice. Only static defaults are checked: default_func is not called here.
    if (!a.default_value.is_nil() && a.type == ValueType::kStringList) {
      report(name, "Default is not valid for lists or sets");
    }
    if (!a.default_value.is_nil() && a.type != ValueType::kStringList && TypeOf(a.default_value) != a.type) {
      report(name, "Default does not match the attribute's type");
    }
    if (!a.conflicts_with.empty() && a.required) report(name, "ConflictsWith cannot be set with Required");
    if (a.same_object && !a.force_new) report(name, "same_object is only asked for a ForceNew attribute");
    if (a.same_on_server && !a.force_new) report(name, "same_on_server is only asked for a ForceNew attribute");
    if (a.same_value && a.type != ValueType::kString) report(name, "same_value is only asked for a string");
    for (const std::string& other : a.conflicts_with) {
      auto it = attributes.find(other);
      // The self-reference test comes first because an attribute does find itself in the map, and
      // the end() test must precede any use of it->second.
      if (other == name) {
        report(name, "ConflictsWith cannot contain self-reference");
      } else if (it == attributes.end()) {
        report(name, "ConflictsWith references unknown attribute (" + other + ")");
      } else if (it->second.required) {
        report(name, "ConflictsWith cannot contain Required attribute (" + other + ")");
      }
    }
  }
}

void CheckResource(const std::string& type, const Resource& r, std::vector<std::string>& problems) {
  // Terraform gives these names a meaning of its own in a resource block, so an attribute could
  // not be configured under them.
  static const std::set<std::string> kReserved = {"connection", "count",  "depends_on",
                                                  "lifecycle",  "provider", "provisioner"};
  const std::string where = "resource " + type + ": ";
  CheckAttributes(r.schema, kReserved, where, problems);
  if (!r.create) problems.push_back(where + "Create must be implemented");
  if (!r.read) problems.push_back(where + "Read must be implemented");
  if (!r.destroy) problems.push_back(where + "Delete must be implemented");
  // Only a configured value can change: a computed one needs no force_new.
  std::vector<std::string> not_force_new;
  for (const auto& [name, a] : r.schema) {
    if (!a.force_new && !a.computed) not_force_new.push_back(name);
  }
  // Without update, a changed configurable attribute needs the object replaced. If only the
  // optional attribute "name" lacks force_new, the message ends in []string{"name"}.
  if (!r.update && !not_force_new.empty()) {
    problems.push_back(where + "No Update defined, must set ForceNew on: " + GoStringSlice(not_force_new));
  }
  // The reverse case: no configurable attribute can change without a replacement. A table with no
  // attributes at all also lands here when update is given.
  if (r.update && not_force_new.empty()) {
    problems.push_back(where + "All fields are ForceNew or Computed w/out Optional, Update is superfluous");
  }
}

}  // namespace

// Problems come out provider first, then resources in the map's name order, so the same definition
// gives the same text. Newlines stand only between entries, and the server takes an empty result
// as a pass.
std::string CheckDefinition(const Provider& provider) {
  std::vector<std::string> problems;
  CheckAttributes(provider.schema, {"alias", "version"}, "provider: ", problems);
  for (const auto& [type, resource] : provider.resources) CheckResource(type, resource, problems);
  std::string out;
  for (const std::string& p : problems) out += (out.empty() ? "" : "\n") + p;
  return out;
}

tf::Diagnostic SelfCheckDiagnostic(const std::string& problems) {
  return tf::Diagnostic{tf::Severity::kError, "InternalValidate",
                        "Internal validation of the provider failed! This is always a bug\n"
                        "with the provider itself, and not a user issue. Please report\n"
                        "this bug:\n\n" + problems,
                        std::nullopt};
}

}  // namespace legacy
