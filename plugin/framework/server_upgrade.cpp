// UpgradeResourceState: stored state of the current version is re-read
// against the schema; older versions go through the resource's upgraders.
#include "plugin/framework/internal/server_state.h"
#include "plugin/value/json_codec.h"

namespace fw {

namespace {

// Turns stored state into a value of the current schema by one of two routes. When the versions
// match, the raw state is decoded and encoded again without creating a resource. Otherwise a
// resource is created and asked for its upgraders, and the single one registered for the stored
// version must produce the current shape in one step; upgraders are not chained. Both routes read
// raw state through ReadRawState, and any failure leaves the upgraded state unset.
constexpr const char* kReportSuffix =
    "\n\nThis is always an issue with the Terraform Provider and should be reported to the provider "
    "developer.";

// The stored JSON against `type`, with the leniency stored state needs.
tf::Result<tf::Value> ReadRawState(const RawState& raw, const tf::Type& type) {
  // JSON wins when both forms are filled in; a flatmap alone is an error, and with neither the
  // result is a null value.
  if (!raw.json.empty()) return tf::DecodeJson(raw.json, type, tf::StateUpgradeJsonOptions());
  if (!raw.flatmap.empty()) {
    return tf::Error(
        "flatmap states cannot be unmarshaled, only states written by Terraform 0.12 and higher can be "
        "unmarshaled");
  }
  return tf::Value::Null(type);
}

}  // namespace

UpgradeResourceStateResult Server::UpgradeResourceState(const UpgradeResourceStateCall& call) {
  UpgradeResourceStateResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const ResourceType* type = state_->LookupResource(call.type_name, diags);
  // A call without raw state returns with neither a state nor a diagnostic.
  if (type == nullptr || !call.raw_state) return out;

  // Only equality takes the short route, so a stored version above the schema's also needs an
  // upgrader of its own.
  if (call.version == type->schema.version) {
    auto v = ReadRawState(*call.raw_state, type->type);
    if (!v.ok()) {
      diags.add_error(
          "Unable to Read Previously Saved State for UpgradeResourceState",
          "There was an error reading the saved resource state using the current resource schema.\n\n"
          "If this resource state was last refreshed with Terraform CLI 0.11 and earlier, it must be "
          "refreshed or applied with an older provider version first. If you manually modified the "
          "resource state, you will need to manually modify it to match the current resource schema. "
          "Otherwise, please report this to the provider developer:\n\n" +
              v.error().to_string());
      return out;
    }
    out.upgraded_state = EncodeValue(*v, type->type, Data::Kind::kState, diags);
    return out;
  }

  Context ctx = state_->Ctx("UpgradeResourceState", call.type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  if (!resource) return out;
  const std::string version = std::to_string(call.version);
  // Upgrading is an optional interface of a resource. The pointer refers into resource, which
  // keeps ownership.
  auto* upgradable = dynamic_cast<ResourceWithUpgradeState*>(resource.get());
  if (upgradable == nullptr) {
    diags.add_error("Unable to Upgrade Resource State",
                    "This resource was implemented without an UpgradeState() method, however Terraform was "
                    "expecting an implementation for version " +
                        version + " upgrade." + kReportSuffix);
    return out;
  }
  auto upgraders = upgradable->UpgradeState(ctx);
  auto it = upgraders.find(call.version);
  // An entry whose function is empty is treated like a missing one, since calling an empty
  // std::function throws.
  if (it == upgraders.end() || !it->second.upgrade) {
    diags.add_error(
        "Unable to Upgrade Resource State",
        "This resource was implemented with an UpgradeState() method, however Terraform was expecting "
        "an implementation for version " +
            version + " upgrade." + kReportSuffix);
    return out;
  }
  // Refers into the local upgraders map, which must stay alive and unmodified until the upgrade
  // has run.
  const StateUpgrader& upgrader = it->second;

  // Stays empty when the upgrader declares no prior schema; the request then carries a null state
  // pointer and only the raw JSON.
  std::optional<Data> prior;
  if (upgrader.prior_schema) {
    tf::Type prior_type = upgrader.prior_schema->ObjectType();
    auto v = ReadRawState(*call.raw_state, prior_type);
    if (!v.ok()) {
      diags.add_error(
          "Unable to Read Previously Saved State for UpgradeResourceState",
          "There was an error reading the saved resource state using the prior resource schema defined "
          "for version " +
              version + " upgrade.\n\nPlease report this to the provider developer:\n\n" +
              v.error().to_string());
      return out;
    }
    prior.emplace(Data::Kind::kState, prior_type, std::move(*v));
  }

  // Starts with no state data, so an upgrader that writes nothing is caught by the null check
  // below.
  UpgradeStateResponse resp{Data(Data::Kind::kState, type->type), {}};
  upgrader.upgrade(ctx, UpgradeStateRequest{prior ? &*prior : nullptr, call.raw_state->json}, resp);
  diags.append(resp.diagnostics);
  // Comes before the null check, so a failed upgrader reports its own error without a second one
  // about missing state.
  if (diags.has_error()) return out;
  if (resp.state.IsNull()) {
    diags.add_error(
        "Missing Upgraded Resource State",
        "After attempting a resource state upgrade to version " + version +
            ", the provider did not return any state data. Preventing the unexpected loss of resource "
            "state data. This is always an issue with the Terraform Provider and should be reported to "
            "the provider developer.");
    return out;
  }
  out.upgraded_state = EncodeValue(resp.state.Raw(), type->type, Data::Kind::kState, diags);
  return out;
}

}  // namespace fw
