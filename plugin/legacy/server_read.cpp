// ReadResource and ImportResourceState: an import only records the
// identifier; the read that follows finds the object or drops it.
#include "plugin/legacy/configured_zeros.h"
#include "plugin/legacy/import_mark.h"
#include "plugin/legacy/private_record.h"
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/legacy/unsettled.h"
#include "plugin/value/json_codec.h"

namespace legacy {

namespace server = plugin::server;

namespace {

// `object` with every attribute that has a default unknown, which no
// normalization against it touches.
tf::Value WithDefaultsUnknown(const tf::Value& object, const AttributeMap& schema) {
  tf::Value out = object;
  for (const auto& [name, a] : schema) {
    if (a.default_value.is_nil() && !a.default_func) continue;
    if (auto v = object.attribute(name)) out = out.with_attribute(name, tf::Value::Unknown(v->type()));
  }
  return out;
}

// The ZeroIsAValue attributes the callback Set to 0: the server's value,
// not the absence the normalization takes a zero for.
AttributeNames ZerosSet(const AttributeMap& schema, const ResourceData& data) {
  AttributeNames out;
  for (const auto& [name, a] : schema) {
    if (!ZeroIsAValue(a) || !data.SetByCallback(name)) continue;
    tf::Value v = data.FinalValue(name);
    if (v.is_known() && !v.is_null() && v.as_number().sign() == 0) out.insert(name);
  }
  return out;
}

}  // namespace

server::ReadResourceResult Server::ReadResource(const server::ReadResourceCall& call) {
  server::ReadResourceResult out;
  auto private_state = PrivateAfterRead(call.private_state);
  auto mark = ImportMarkForRead(call.private_state);
  if (!private_state.ok() || !mark.ok()) {
    out.diagnostics.add_error((private_state.ok() ? mark.error() : private_state.error()).to_string(), "");
    return out;
  }
  out.private_state = *private_state;
  const ResourceType* rt = Lookup(call.type_name, out.diagnostics);
  if (rt == nullptr) return out;
  auto current = DecodeDynamic(call.current_state, rt->type);
  if (!current.ok()) {
    out.diagnostics.add_error(current.error().to_string(), "");
    return out;
  }
  auto respond = [&](const tf::Value& v) {
    auto e = EncodeDynamic(v, rt->type);
    if (e.ok()) {
      out.new_state = *e;
    } else {
      out.diagnostics.add_error(e.error().to_string(), "");
    }
  };

  ResourceData::Levels levels;
  levels.state = PresentAttributes(*current);
  if (auto id = levels.state.find("id"); id != levels.state.end()) levels.state_id = id->second.as_string();
  if (levels.state_id.empty()) {
    respond(tf::Value::Null(rt->type));
    return out;
  }
  // A zero no configuration set is no value: it is forgotten, so that a
  // configured one is sent. An imported object keeps the server's zeros
  // until its first apply records what the configuration sets.
  auto zeros = ReadConfiguredZeros(call.private_state);
  if (!zeros.ok()) {
    out.diagnostics.add_error(zeros.error().to_string(), "");
    return out;
  }
  if (!mark->imported) levels.state = WithoutUnconfiguredZeros(rt->resource->schema, std::move(levels.state), *zeros);
  levels.imported = mark->imported;
  levels.first_read_after_import = mark->before_read;
  auto record = ReadPrivateRecord(call.private_state);
  if (!record.ok()) {
    out.diagnostics.add_error(record.error().to_string(), "");
    return out;
  }
  levels.record = *record;
  // What a failed update left unsettled is read from the server; a value
  // the read does not find stays null.
  auto unsettled = ReadUnsettled(call.private_state);
  if (!unsettled.ok()) {
    out.diagnostics.add_error(unsettled.error().to_string(), "");
    return out;
  }
  for (const std::string& name : *unsettled) {
    auto a = rt->resource->schema.find(name);
    if (a == rt->resource->schema.end() || !Settleable(a->second)) continue;
    levels.state.erase(name);
    levels.from_server.insert(name);
  }
  ResourceData data(rt->resource->schema, std::move(levels), options_.text_log.get());
  tf::Diagnostics diags = Run(rt->resource->read, data);
  out.diagnostics.append(diags);
  // Without a new state Terraform keeps what it had.
  if (diags.has_error()) return out;
  auto with_record = WithPrivateRecord(out.private_state, data.Record());
  if (with_record.ok() && !unsettled->empty()) with_record = WithUnsettled(*with_record, {});
  if (!with_record.ok()) {
    out.diagnostics.add_error(with_record.error().to_string(), "");
    return out;
  }
  out.private_state = *with_record;
  // The import's state holds the identifier only: a value the read that
  // follows it finds zero ("", false, 0, []) is one the server does not
  // hold, and stays null as a configuration that never named it left it;
  // an attribute with a default keeps it, as a create's plan gave it.
  const tf::Value reference = mark->before_read ? WithDefaultsUnknown(*current, rt->resource->schema) : *current;
  tf::Value state = NormalizeAgainst(FinalState(*rt, data), reference, /*zero_to_null=*/mark->before_read);
  if (mark->before_read) {
    // A 0 read from the server stays, and counts as configured until the
    // first apply records what the configuration sets, as any value read
    // there does: a configuration that leaves it out plans its removal.
    const AttributeNames zeros_read = ZerosSet(rt->resource->schema, data);
    for (const auto& name : zeros_read) state = state.with_attribute(name, data.FinalValue(name));
    if (!zeros_read.empty()) {
      AttributeNames kept = *zeros;
      kept.insert(zeros_read.begin(), zeros_read.end());
      auto with_zeros = WithConfiguredZeros(out.private_state, kept);
      if (!with_zeros.ok()) {
        out.diagnostics.add_error(with_zeros.error().to_string(), "");
        return out;
      }
      out.private_state = *with_zeros;
    }
  }
  respond(state);
  return out;
}

server::ImportResourceStateResult Server::ImportResourceState(const std::string& type_name, const std::string& id) {
  server::ImportResourceStateResult out;
  const ResourceType* rt = Lookup(type_name, out.diagnostics);
  if (rt == nullptr) return out;
  if (!rt->resource->importer) {
    out.diagnostics.add_error("resource " + type_name + " doesn't support import", "");
    return out;
  }
  if (const auto& check = rt->resource->importer->check) {
    if (std::optional<std::string> refused = check(id)) {
      out.diagnostics.add_error(*refused, "");
      return out;
    }
  }
  if (id.empty()) {
    out.diagnostics.add_error(
        "The provider returned a resource missing an identifier during ImportResourceState. This is generally a bug "
        "in the resource implementation for import. Resource import code should not call d.SetId(\"\") or create an "
        "empty ResourceData. If the resource is missing, instead return an error. Please report this to the provider "
        "developers.",
        "");
    return out;
  }
  tf::Value state = tf::Value::Null(rt->type).with_attribute("id", tf::Value::StringVal(id));
  auto encoded = EncodeDynamic(state, rt->type);
  if (!encoded.ok()) {
    out.diagnostics.add_error(encoded.error().to_string(), "");
    return out;
  }
  out.imported.push_back({type_name, *encoded, R"({".import_before_read":true,"schema_version":"0"})"});
  return out;
}

}  // namespace legacy
