// UpgradeResourceState: schema version 0 has no upgraders, so stored state
// is only re-read against the current schema, dropping keys it no longer has.
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/value/json_codec.h"

namespace legacy {

namespace server = plugin::server;

namespace {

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

// A state last written as a string map ("groups.#", "groups.0", ...).
tf::Result<tf::Value> FromFlatmap(const std::map<std::string, std::string>& flat, const tf::Type& type) {
  std::map<std::string, tf::Value> attributes;
  for (const auto& [name, t] : type.attribute_types()) {
    tf::Value v = tf::Value::Null(t);
    if (t.is_list()) {
      auto count = flat.find(name + ".#");
      if (count != flat.end()) {
        std::vector<tf::Value> items;
        const long n = std::strtol(count->second.c_str(), nullptr, 10);
        for (long i = 0; i < n; ++i) {
          auto item = flat.find(name + "." + std::to_string(i));
          items.push_back(item == flat.end() ? tf::Value::Null(t.element_type())
                                             : tf::Value::StringVal(item->second));
        }
        v = tf::Value::ListVal(t.element_type(), std::move(items));
      }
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

  tf::Result<tf::Value> state = tf::Value();
  if (!call.raw_state->json.empty()) {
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
    state = FromFlatmap(call.raw_state->flatmap, rt->type);
  } else {
    return out;
  }
  if (!state.ok()) {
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
  out.upgraded_state = *encoded;
  return out;
}

}  // namespace legacy
