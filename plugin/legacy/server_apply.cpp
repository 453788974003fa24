// ApplyResourceChange: one callback (create, update or delete) on a record
// holding the prior state and the diff to the planned state.
#include <algorithm>

#include "plugin/legacy/configured_zeros.h"
#include "plugin/legacy/diff.h"
#include "plugin/legacy/import_mark.h"
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"

namespace legacy {

namespace server = plugin::server;

namespace {

std::string IdOf(const tf::Value& state) {
  if (state.is_null() || !state.is_known()) return "";
  std::optional<tf::Value> id = state.attribute("id");
  return id ? id->as_string() : "";
}

AttributeValues KnownAttributes(const tf::Value& object) {
  AttributeValues out = PresentAttributes(object);
  std::erase_if(out, [](const auto& entry) { return !entry.second.is_known(); });
  return out;
}

}  // namespace

server::ApplyResourceChangeResult Server::ApplyResourceChange(const server::ApplyResourceChangeCall& call) {
  server::ApplyResourceChangeResult out;
  out.new_state = call.prior_state;
  const ResourceType* rt = Lookup(call.type_name, out.diagnostics);
  if (rt == nullptr) return out;
  auto prior = DecodeDynamic(call.prior_state, rt->type);
  auto planned = DecodeDynamic(call.planned_state, rt->type);
  auto config = DecodeDynamic(call.config, rt->type);
  for (const auto* r : {&prior, &planned, &config}) {
    if (!r->ok()) {
      out.diagnostics.add_error(r->error().to_string(), "");
      return out;
    }
  }
  const Resource& resource = *rt->resource;
  const tf::Value null_state = tf::Value::Null(rt->type);
  auto encode = [&](const tf::Value& v) -> server::OptionalValue {
    auto e = EncodeDynamic(v, rt->type);
    if (!e.ok()) {
      out.diagnostics.add_error(e.error().to_string(), "");
      return std::nullopt;
    }
    return *e;
  };

  ResourceData::Levels levels;
  levels.state = PresentAttributes(*prior);
  levels.state_id = IdOf(*prior);
  auto mark = ReadImportMark(call.planned_private);
  levels.imported = mark.ok() && mark->imported;

  if (planned->is_null()) {
    // Terraform keeps the prior object itself when a failed delete comes back null.
    out.new_state = encode(null_state);
    if (!levels.state_id.empty()) {
      ResourceData data(resource.schema, std::move(levels), options_.text_log.get());
      out.diagnostics.append(Run(resource.destroy, data));
    }
    return out;
  }

  // Terraform itself replaces (delete, then create), so nothing here requires new.
  // Private bytes that hold no record hold no configured zero.
  auto read_zeros = ReadConfiguredZeros(call.planned_private);
  const AttributeNames zeros = read_zeros.ok() ? *read_zeros : AttributeNames{};
  const AttributeValues next = KnownAttributes(*planned);
  levels.diff = DiffAttributes(resource.schema, levels.state, next);
  AddZeroRemovals(resource.schema, levels.state, next, zeros, levels.diff);
  for (auto& [name, d] : levels.diff) d.requires_new = false;
  const bool respelled = std::all_of(levels.diff.begin(), levels.diff.end(), [&](const auto& change) {
    auto a = resource.schema.find(change.first);
    return a != resource.schema.end() && a->second.force_new && (a->second.same_object || a->second.same_on_server);
  });
  ResourceData data(resource.schema, std::move(levels), options_.text_log.get());
  const bool create = data.Id().empty();
  out.legacy_type_system = true;
  // Without an update, a change can only be a force_new value respelled
  // (same_object, same_on_server): the state takes the new spelling, after
  // the resource's respell where it has one.
  const bool respelled_only = !create && !resource.update && respelled;
  if (!create && !resource.update && !respelled_only) {
    out.diagnostics.add_error("doesn't support update", "");
    return out;
  }
  if (!respelled_only) {
    out.diagnostics.append(Run(create ? resource.create : resource.update, data));
  } else if (resource.respell) {
    out.diagnostics.append(Run(resource.respell, data));
  }

  if (data.Id().empty()) {
    out.legacy_type_system = false;
    out.new_state = encode(null_state);
    return out;
  }
  // A failed update leaves the state as it was, so the change is tried
  // again, and the import mark with it.
  if (!create && out.diagnostics.has_error()) {
    out.private_state = call.planned_private;
    return out;
  }
  // A value taken out of the configuration reads as its zero value in the
  // record; the state keeps the planned null, so a zero configured later is
  // a change (and Terraform sees the value it planned).
  out.new_state = encode(NormalizeAgainst(FinalState(*rt, data), *planned, /*zero_to_null=*/true));
  auto private_state = WithConfiguredZeros("null", ConfiguredZeros(resource.schema, PresentAttributes(*config)));
  if (!private_state.ok()) {
    out.diagnostics.add_error(private_state.error().to_string(), "");
    return out;
  }
  out.private_state = *private_state;
  return out;
}

}  // namespace legacy
