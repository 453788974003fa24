// PlanResourceChange: the diff between prior state and the proposed new
// state, applied to the prior state.
#include <algorithm>

#include "plugin/legacy/computed.h"
#include "plugin/legacy/configured_zeros.h"
#include "plugin/legacy/diff.h"
#include "plugin/legacy/import_mark.h"
#include "plugin/legacy/private_record.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/legacy/unsettled.h"

namespace legacy {

namespace server = plugin::server;

namespace {

// A force_new change whose new value names the same object is made in place.
void KeepSameObjects(const AttributeMap& schema, const AttributeValues& prior, ResourceDiff& diff) {
  auto id = prior.find("id");
  const std::string state_id = id == prior.end() ? "" : id->second.as_string();
  for (auto& [name, d] : diff) {
    const auto& same_object = schema.at(name).same_object;
    if (!d.requires_new || d.computed || !same_object) continue;
    ResourceData::Levels levels;
    levels.state = prior;
    levels.state_id = state_id;
    levels.diff = diff;
    d.requires_new = !same_object(ResourceData(schema, std::move(levels)));
  }
}

// A force_new change the server resolves to the object the state names is
// no change, unless the server holds something under one of the spellings:
// then it is made in place, and the state takes the configured spelling,
// which a later delete may need (a short host name's external value of
// that spelling goes with it).
void KeepSameOnServer(const AttributeMap& schema, const AttributeValues& prior, const Context& ctx,
                      const std::any& meta, ResourceDiff& diff, tf::Diagnostics& diags) {
  auto id = prior.find("id");
  const std::string state_id = id == prior.end() ? "" : id->second.as_string();
  for (auto it = diff.begin(); it != diff.end();) {
    const auto& same = schema.at(it->first).same_on_server;
    if (!it->second.requires_new || it->second.computed || !same) {
      ++it;
      continue;
    }
    ResourceData::Levels levels;
    levels.state = prior;
    levels.state_id = state_id;
    levels.diff = diff;
    const OnServer answer = same(ctx, ResourceData(schema, std::move(levels)), meta, diags);
    if (diags.has_error()) return;
    if (answer == OnServer::kSameObject) {
      it = diff.erase(it);
      continue;
    }
    if (answer == OnServer::kSameRespelled) it->second.requires_new = false;
    ++it;
  }
}

// Whether the configuration sets a value where the prior state holds none:
// a 0 or false the state never held (after an import, or after the value
// was taken out and cleared) is a change to make, not the null-versus-zero
// slop the whole-object comparison forgives. Defaults do not count.
bool SetsWhatPriorLacks(const ResourceDiff& diff, const AttributeValues& prior, const tf::Value& proposed) {
  for (const auto& [name, d] : diff) {
    if (prior.contains(name) || d.configured.is_null() || !d.configured.is_known()) continue;
    std::optional<tf::Value> configured = proposed.attribute(name);
    if (configured && !configured->is_null()) return true;
  }
  return false;
}

// A value the server refuses whatever it is, configured where the apply
// would send it: on a create, or changed from the prior state's (`diff`;
// null on a create). One still unknown is left to the callback.
bool RefusedWhenSent(const AttributeMap& schema, const AttributeValues& config, const ResourceDiff* diff,
                     tf::Diagnostics& diags) {
  bool refused = false;
  for (const auto& [name, a] : schema) {
    auto v = config.find(name);
    if (a.refused_when_sent.empty() || v == config.end() || !v->second.is_known()) continue;
    if (LeftUnset(v->second, a.type) || (diff != nullptr && !diff->contains(name))) continue;
    diags.add_attribute_error(tf::Path::Root(name), a.refused_when_sent, "");
    refused = true;
  }
  return refused;
}

}  // namespace

server::PlanResourceChangeResult Server::PlanResourceChange(const server::PlanResourceChangeCall& call) {
  server::PlanResourceChangeResult out;
  const ResourceType* rt = Lookup(call.type_name, out.diagnostics);
  if (rt == nullptr) return out;
  // Terraform tolerates this toolkit's null-versus-zero slop only with the flag.
  out.legacy_type_system = true;

  auto prior = DecodeDynamic(call.prior_state, rt->type);
  auto proposed = DecodeDynamic(call.proposed_new_state, rt->type);
  for (const auto* r : {&prior, &proposed}) {
    if (!r->ok()) {
      out.diagnostics.add_error(r->error().to_string(), "");
      return out;
    }
  }
  if (proposed->is_null()) {
    out.planned_state = call.proposed_new_state;
    out.planned_private = call.prior_private;
    return out;
  }
  if (auto null_element = NullListElement(*proposed)) {
    out.diagnostics.add(*null_element);
    return out;
  }

  const AttributeMap& schema = rt->resource->schema;
  const bool create = prior->is_null();
  const AttributeValues prior_values = PresentAttributes(*prior);
  auto config = WithDefaults(schema, PresentAttributes(*proposed));
  if (!config.ok()) {
    out.diagnostics.add_error(config.error().to_string(), "");
    return out;
  }
  if (create && RefusedWhenSent(schema, *config, nullptr, out.diagnostics)) return out;
  // Private bytes that hold no record hold no configured zero.
  auto read_zeros = ReadConfiguredZeros(call.prior_private);
  const AttributeNames zeros = read_zeros.ok() ? *read_zeros : AttributeNames{};
  ResourceDiff diff = DiffAttributes(schema, prior_values, *config);
  if (!create && RefusedWhenSent(schema, *config, &diff, out.diagnostics)) return out;
  // A configured zero the configuration dropped is a removal to send, which
  // neither the diff nor the whole-object equivalence below sees.
  const size_t diffs_before_zeros = diff.size();
  if (!create) AddZeroRemovals(schema, prior_values, *config, zeros, diff);
  const bool removes_zeros = diff.size() > diffs_before_zeros;
  if (!create) AddClearances(schema, prior_values, diff);
  // What a failed update left unsettled goes out as configured, also where
  // the state's null matches the configuration (a plan without a refresh).
  auto read_unsettled = ReadUnsettled(call.prior_private);
  const AttributeNames unsettled = read_unsettled.ok() && !create ? *read_unsettled : AttributeNames{};
  AddUnsettledChanges(schema, *config, unsettled, diff);
  const bool sends_unsettled =
      std::any_of(unsettled.begin(), unsettled.end(), [&](const std::string& name) { return diff.contains(name); });
  if (!create) {
    KeepSameObjects(schema, prior_values, diff);
    KeepSameOnServer(schema, prior_values, CallContext(), *Meta(), diff, out.diagnostics);
    if (out.diagnostics.has_error()) return out;
  }
  if (diff.empty() && !create) {
    out.planned_state = call.prior_state;
    out.planned_private = call.prior_private;
    return out;
  }

  std::map<std::string, tf::Value> planned_attributes;
  for (const auto& [name, t] : rt->type.attribute_types()) {
    auto a = schema.find(name);
    auto p = prior_values.find(name);
    const tf::Value prior_value = p == prior_values.end() ? tf::Value::Null(t) : p->second;
    if (a == schema.end()) {
      planned_attributes.emplace(name, prior_value);
      continue;
    }
    if (a->second.computed) {
      planned_attributes.emplace(name, PlannedComputed(a->second, prior_value, create));
      continue;
    }
    auto d = diff.find(name);
    if (d != diff.end() && prior_value.is_null() && unsettled.contains(name)) {
      planned_attributes.emplace(name, PlannedUnsettled(d->second, a->second.type));
      continue;
    }
    planned_attributes.emplace(name, PlannedValue(d == diff.end() ? nullptr : &d->second, prior_value, a->second.type));
  }
  if (!schema.contains("id")) {
    auto id = prior_values.find("id");
    const bool has_id = id != prior_values.end() && !id->second.as_string().empty();
    planned_attributes["id"] = has_id ? id->second : tf::Value::Unknown(tf::Type::String());
  }
  tf::Value planned = NormalizeAgainst(tf::Value::ObjectVal(std::move(planned_attributes)), *proposed);

  bool no_changes = false;
  if (!create && !removes_zeros && !sends_unsettled && EqualIgnoringNullZero(*prior, planned) &&
      !SetsWhatPriorLacks(diff, prior_values, *proposed)) {
    planned = *prior;
    no_changes = true;
  }
  auto encoded = EncodeDynamic(planned, rt->type);
  if (!encoded.ok()) {
    out.diagnostics.add_error(encoded.error().to_string(), "");
    return out;
  }
  out.planned_state = *encoded;
  auto mark = ReadImportMark(call.prior_private);
  auto planned_private = WithConfiguredZeros(PlannedPrivate(mark.ok() ? *mark : ImportMark{}), zeros);
  // The object's record goes to its apply. A replacement's create is
  // planned with the old object's private state, and Terraform hands the
  // delete half of a replacement destroyed first this plan's private
  // state: the old object's record goes on with it, and the create starts
  // without one (ApplyResourceChange).
  auto record = ReadPrivateRecord(call.prior_private);
  if (planned_private.ok()) planned_private = WithPrivateRecord(*planned_private, record.ok() ? *record : "");
  if (planned_private.ok()) planned_private = WithUnsettled(*planned_private, unsettled);
  if (!planned_private.ok()) {
    out.diagnostics.add_error(planned_private.error().to_string(), "");
    return out;
  }
  out.planned_private = *planned_private;

  if (!no_changes) {
    for (const auto& [name, d] : diff) {
      if (d.requires_new) out.requires_replace.push_back(tf::Path::Root(name));
    }
  }
  const tf::Value id = *planned.attribute("id");
  if (!out.requires_replace.empty() || id.is_null() || !id.is_known()) {
    out.requires_replace.push_back(tf::Path::Root("id"));
  }
  return out;
}

}  // namespace legacy
