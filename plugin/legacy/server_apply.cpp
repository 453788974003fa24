// ApplyResourceChange: one callback (create, update, change_in_place or
// delete) on a record holding the prior state and the diff to the planned
// state.
#include <algorithm>

#include "plugin/legacy/computed.h"
#include "plugin/legacy/configured_zeros.h"
#include "plugin/legacy/diff.h"
#include "plugin/legacy/import_mark.h"
#include "plugin/legacy/private_record.h"
#include "plugin/legacy/server.h"
#include "plugin/legacy/shim.h"
#include "plugin/legacy/unsettled.h"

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

// Whether a resource without update makes the change in place: it only
// respells force_new values as the same object, or clears what a refresh
// left in cleared_at_plan attributes.
bool MadeInPlace(const AttributeMap& schema, const ResourceDiff& diff) {
  return std::all_of(diff.begin(), diff.end(), [&](const auto& change) {
    auto a = schema.find(change.first);
    if (a == schema.end()) return false;
    return a->second.cleared_at_plan || (a->second.force_new && (a->second.same_object || a->second.same_on_server));
  });
}

// The prior object with what a failed callback still learnt: the
// cleared_at_plan attributes it Set (what is left to settle), for the change
// tried again, and after a delete (`every_set`) every attribute it Set: what
// the object holds now, a value it let go cleared, for the plan to see;
// nullopt when it Set none.
std::optional<tf::Value> PriorWithSettled(const Resource& resource, const tf::Type& type, const tf::Value& prior,
                                          const ResourceData& data, bool every_set) {
  if (prior.is_null() || !prior.is_known()) return std::nullopt;
  std::map<std::string, tf::Value> attributes;
  bool any = false;
  for (const auto& [name, t] : type.attribute_types()) {
    auto a = resource.schema.find(name);
    const bool settled =
        a != resource.schema.end() && (every_set || a->second.cleared_at_plan) && data.SetByCallback(name);
    any = any || settled;
    std::optional<tf::Value> value = prior.attribute(name);
    attributes.emplace(name, settled ? data.FinalValue(name) : value ? *value : tf::Value::Null(t));
  }
  if (!any) return std::nullopt;
  return tf::Value::ObjectVal(std::move(attributes));
}

// What a settling read takes from the server after a failed update: each
// attribute the update changed, and each one left unsettled before it.
AttributeNames ToSettle(const AttributeMap& schema, const ResourceDiff& diff, const AttributeNames& unsettled) {
  AttributeNames out;
  for (const auto& [name, d] : diff) {
    auto a = schema.find(name);
    if (a != schema.end() && Settleable(a->second)) out.insert(name);
  }
  out.insert(unsettled.begin(), unsettled.end());
  return out;
}

}  // namespace

Server::Settled Server::SettleFailedUpdate(const ResourceType& rt, const tf::Value& prior, ResourceData::Levels levels,
                                           const AttributeNames& names) const {
  levels.diff.clear();
  levels.first_read_after_import = false;
  levels.from_server = names;
  ResourceData read(rt.resource->schema, std::move(levels), options_.text_log.get());
  const bool settled = !Run(rt.resource->read, read).has_error() && !read.Id().empty();
  tf::Value state = prior;
  for (const std::string& name : names) {
    auto a = rt.resource->schema.find(name);
    if (a == rt.resource->schema.end()) continue;
    state = state.with_attribute(name, settled && read.SetByCallback(name) ? read.FinalValue(name)
                                                                           : tf::Value::Null(WireType(a->second.type)));
  }
  return {state, settled ? AttributeNames{} : names};
}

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
  auto record = ReadPrivateRecord(call.planned_private);
  levels.record = record.ok() ? *record : "";

  // A failed delete, update or in-place change hands `base` back (the prior
  // object, or what a read after a failed update settled of it) with what
  // the callback learnt of it: its record, and what it Set of what is left
  // to settle, for the change tried again; after a delete (`every_set`),
  // every attribute it Set (PriorWithSettled).
  auto hand_back = [&](const ResourceData& data, const std::string& prior_record, const tf::Value& base,
                       const std::string& base_private, bool every_set = false) {
    const std::optional<tf::Value> settled = PriorWithSettled(resource, rt->type, base, data, every_set);
    if (!settled && data.Record() == prior_record) return false;
    auto private_state = WithPrivateRecord(base_private, data.Record());
    if (!private_state.ok()) return false;
    out.new_state = encode(settled ? *settled : base);
    out.private_state = *private_state;
    return true;
  };

  if (planned->is_null()) {
    // Terraform keeps the prior object itself when a failed delete comes back null.
    out.new_state = encode(null_state);
    if (!levels.state_id.empty()) {
      const std::string prior_record = levels.record;
      ResourceData data(resource.schema, std::move(levels), options_.text_log.get());
      out.diagnostics.append(Run(resource.destroy, data));
      if (out.diagnostics.has_error()) hand_back(data, prior_record, *prior, call.planned_private, /*every_set=*/true);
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
  AddClearances(resource.schema, levels.state, levels.diff);
  // What an earlier failed update left unsettled is sent as configured; a
  // new object starts without it.
  auto read_unsettled = ReadUnsettled(call.planned_private);
  const AttributeNames unsettled =
      read_unsettled.ok() && !levels.state_id.empty() ? *read_unsettled : AttributeNames{};
  if (!unsettled.empty()) {
    auto configured = WithDefaults(resource.schema, PresentAttributes(*config));
    if (configured.ok()) AddUnsettledChanges(resource.schema, *configured, unsettled, levels.diff);
  }
  for (auto& [name, d] : levels.diff) d.requires_new = false;
  const bool in_place = MadeInPlace(resource.schema, levels.diff);
  // A new object starts without a record: a replacement's create is
  // planned with the old object's, which its delete takes.
  if (levels.state_id.empty()) levels.record.clear();
  const std::string prior_record = levels.record;
  // What a read settling a failed update starts from: the prior object.
  ResourceData::Levels read_levels = levels;
  ResourceData data(resource.schema, std::move(levels), options_.text_log.get());
  const bool create = data.Id().empty();
  out.legacy_type_system = true;
  if (create) {
    out.diagnostics.append(Run(resource.create, data));
  } else if (resource.update) {
    out.diagnostics.append(Run(resource.update, data));
  } else if (!in_place) {
    out.diagnostics.add_error("doesn't support update", "");
    return out;
  } else if (resource.change_in_place) {
    out.diagnostics.append(Run(resource.change_in_place, data));
  }

  if (data.Id().empty()) {
    out.legacy_type_system = false;
    out.new_state = encode(null_state);
    return out;
  }
  // A failed update leaves the state as it was, so the change is tried
  // again, and the private state with it (the import mark, the record),
  // but for what the callback learnt (hand_back). One that may have
  // changed the object takes what one read finds of each attribute it
  // changed, or leaves them unsettled: never the prior values, which a
  // roll-back of the configuration would find unchanged.
  if (!create && out.diagnostics.has_error()) {
    tf::Value base = *prior;
    std::string base_private = call.planned_private;
    if (data.SettleRequested()) {
      const AttributeNames names = ToSettle(resource.schema, read_levels.diff, unsettled);
      read_levels.record = data.Record();
      Settled settled = SettleFailedUpdate(*rt, *prior, std::move(read_levels), names);
      auto with_unsettled = WithUnsettled(base_private, settled.unsettled);
      if (with_unsettled.ok()) {
        base = std::move(settled.state);
        base_private = *with_unsettled;
        out.new_state = encode(base);
      }
    }
    out.private_state = base_private;
    hand_back(data, prior_record, base, base_private);
    return out;
  }
  // A value taken out of the configuration reads as its zero value in the
  // record; the state keeps the planned null, so a zero configured later is
  // a change (and Terraform sees the value it planned).
  out.new_state = encode(NormalizeAgainst(FinalState(*rt, data), *planned, /*zero_to_null=*/true));
  auto private_state = WithConfiguredZeros("null", ConfiguredZeros(resource.schema, PresentAttributes(*config)));
  if (private_state.ok()) private_state = WithPrivateRecord(*private_state, data.Record());
  if (!private_state.ok()) {
    out.diagnostics.add_error(private_state.error().to_string(), "");
    return out;
  }
  out.private_state = *private_state;
  return out;
}

}  // namespace legacy
