// UpgradeResourceState: schema version 0 has no upgraders, so stored state
// is only re-read against the current schema, dropping keys it no longer has.
#include <optional>
#include <string_view>

#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/value/json_codec.h"

namespace legacy {

namespace server = plugin::server;

namespace {

// Turns the text of one flat map entry into a value of the schema's type. Strings are taken as
// they are, and bools also accept "1" and "0", so "1" becomes true but "yes" is an error. A type
// that is neither string nor bool is parsed as a number. Errors carry the attribute's path so that
// the diagnostic can point at it.
tf::Result<tf::Value> FlatPrimitive(const std::string& text, const tf::Type& type, const std::string& name) {
  if (type == tf::Type::String()) return tf::Value::StringVal(text);
  if (type == tf::Type::Bool()) {
    if (text == "true" || text == "1") return tf::Value::BoolVal(true);
    if (text == "false" || text == "0") return tf::Value::BoolVal(false);
    return tf::Error("bool is required", tf::Path::Root(name));
  }
  std::optional<tf::Number> n = tf::Number::Parse(text);
  if (!n) return tf::Error("number is required", tf::Path::Root(name));
  return tf::Value::NumberVal(*n);
}

// A stored list's elements: "<name>.#" holds the count and "<name>.<i>" the
// elements. The count is only checked against the keys present, never used
// to size anything: a corrupted or crafted state must not cost memory.
tf::Result<tf::Value> FlatList(const std::map<std::string, std::string>& flat, const std::string& name,
                               const tf::Type& type) {
  // The trailing dot keeps a longer name out: a key "tagset.#" does not start with "tags.".
  const std::string prefix = name + ".";
  // Kept apart from the number of elements so that a missing count can be told from a count of
  // "0".
  std::optional<std::string> count;
  size_t present = 0;
  // The map is sorted, so keys with the same prefix are neighbours and the scan can stop at the
  // first one without it.
  for (auto it = flat.lower_bound(prefix); it != flat.end() && it->first.starts_with(prefix); ++it) {
    const std::string_view index = std::string_view(it->first).substr(prefix.size());
    if (index == "#") {
      count = it->second;
    } else if (!index.empty() && index.find_first_not_of("0123456789") == std::string_view::npos) {
      // Only suffixes made of digits are counted. A deeper key such as "tags.0.x" contains a dot
      // and is passed over.
      ++present;
    }
  }
  // No count and no elements means the list was never stored, which gives null. A count of "0"
  // without elements goes on to give an empty list.
  if (!count) {
    if (present == 0) return tf::Value::Null(type);
    return tf::Error("stored count is missing for the " + std::to_string(present) + " elements present",
                     tf::Path::Root(name));
  }
  // Comparing text avoids parsing the stored count, so a huge number cannot overflow, and "2x" or
  // "02" fails to match two elements.
  if (*count != std::to_string(present)) {
    return tf::Error("stored count \"" + *count + "\" does not match the " + std::to_string(present) +
                         " elements present",
                     tf::Path::Root(name));
  }
  std::vector<tf::Value> items;
  items.reserve(present);
  // A matching count does not prove that the indexes are contiguous. With keys 0 and 2 and a count
  // of "2", `present` is 2, but the lookup of index 1 fails and the state is refused.
  for (size_t i = 0; i < present; ++i) {
    auto item = flat.find(prefix + std::to_string(i));
    if (item == flat.end()) {
      return tf::Error("stored list has no element " + std::to_string(i) + " of the " + *count + " counted",
                       tf::Path::Root(name));
    }
    items.push_back(tf::Value::StringVal(item->second));
  }
  return tf::Value::ListVal(type.element_type(), std::move(items));
}

// A state last written as a string map ("groups.#", "groups.0", ...).
tf::Result<tf::Value> FromFlatmap(const std::map<std::string, std::string>& flat, const tf::Type& type) {
  std::map<std::string, tf::Value> attributes;
  // The loop follows the schema and not the stored keys, so the object gets an entry for each
  // attribute, null where nothing was stored, and keys the schema lacks are never looked at.
  for (const auto& [name, t] : type.attribute_types()) {
    tf::Value v = tf::Value::Null(t);
    if (t.is_list()) {
      auto list = FlatList(flat, name, t);
      if (!list.ok()) return list.error();
      v = *list;
    } else if (auto it = flat.find(name); it != flat.end()) {
      auto p = FlatPrimitive(it->second, t, name);
      if (!p.ok()) return p.error();
      v = *p;
    }
    attributes.emplace(name, v);
  }
  return tf::Value::ObjectVal(std::move(attributes));
}

}  // namespace

server::UpgradeResourceStateResult Server::UpgradeResourceState(const server::UpgradeResourceStateCall& call) {
  server::UpgradeResourceStateResult out;
  const ResourceType* rt = Lookup(call.type_name, out.diagnostics);
  if (rt == nullptr || !call.raw_state) return out;

  // A placeholder: the branches below either replace it or return.
  tf::Result<tf::Value> state = tf::Value();
  if (!call.raw_state->json.empty()) {
    // This first decoding serves the debug log alone. If it fails nothing is reported here,
    // because the decoding against the schema type below produces the error the caller sees.
    if (auto implied = tf::DecodeJsonImplied(call.raw_state->json); implied.ok() && implied->type().is_object()) {
      for (const auto& [name, v] : implied->entries()) {
        if (rt->type.attribute_type(name) == nullptr) {
          options_.logger.Debug("attribute no longer present in schema", {{"attribute", name}});
        }
      }
    }
    tf::JsonDecodeOptions lenient;
    lenient.ignore_unknown_attributes = true;
    state = tf::DecodeJson(call.raw_state->json, rt->type, lenient);
  } else if (!call.raw_state->flatmap.empty()) {
    // The flat map is used only when there is no JSON, so JSON wins if both are filled.
    state = FromFlatmap(call.raw_state->flatmap, rt->type);
  } else {
    return out;
  }
  if (!state.ok()) {
    // The innermost error has the precise path and message. A count mismatch in tags, for example,
    // is reported on that attribute, while an error without a path becomes a general one.
    const tf::Error& cause = state.error().root_cause();
    if (cause.path().empty()) {
      out.diagnostics.add_error(cause.message(), "");
    } else {
      out.diagnostics.add_attribute_error(cause.path(), cause.message(), "");
    }
    return out;
  }
  auto encoded = EncodeDynamic(*state, rt->type);
  if (!encoded.ok()) {
    out.diagnostics.add_error(encoded.error().to_string(), "");
    return out;
  }
  // Set only after decoding and encoding have both succeeded, so a result with an error carries no
  // upgraded state.
  out.upgraded_state = *encoded;
  return out;
}

}  // namespace legacy
