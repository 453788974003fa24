// ApplyResourceChange, ReadResource, ImportResourceState, ReadDataSource.
#include "plugin/framework/internal/server_state.h"

namespace fw {

namespace {

// A create that failed after setting its object: what it never learned
// (values the plan left unknown) is stored as null, since a state holds no
// unknown; Terraform keeps the object tainted.
tf::Value UnknownsAsNull(const tf::Value& object) {
  // A null or wholly unknown object has no attributes to walk and is returned as it is. Otherwise
  // {id: unknown, name: "a"} becomes {id: null, name: "a"}, each null keeping its attribute's
  // type.
  if (object.is_null() || !object.is_known()) return object;
  tf::Value out = object;
  for (const auto& [name, value] : object.entries()) {
    if (!value.is_known()) out = out.with_attribute(name, tf::Value::Null(value.type()));
  }
  return out;
}

constexpr const char* kProviderIssue =
    " This is always an issue in the Terraform Provider and should be reported to the provider developers.";

}  // namespace

// Chooses the operation by what is null: no prior state means create, no planned state means
// delete, and both present means update. Each response starts from a value that is right if the
// resource sets nothing, and whatever state is left there is encoded at the end even when there
// were errors.
ApplyResourceChangeResult Server::ApplyResourceChange(const ApplyResourceChangeCall& call) {
  ApplyResourceChangeResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const ResourceType* type = state_->LookupResource(call.type_name, diags);
  if (type == nullptr) return out;
  Data config = DecodeValue(call.config, type->type, Data::Kind::kConfiguration, diags);
  Data prior = DecodeValue(call.prior_state, type->type, Data::Kind::kState, diags);
  Data planned = DecodeValue(call.planned_state, type->type, Data::Kind::kPlan, diags);
  PrivateState planned_private = PrivateState::Decode(call.planned_private, diags);
  // Checked once after all four values, so one call reports every conversion problem. It must come
  // before the null tests below: a prior state that failed to decode is a null Data too and would
  // be taken for a create.
  if (diags.has_error()) return out;
  Context ctx = state_->Ctx("ApplyResourceChange", call.type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  if (!resource) return out;

  tf::Value new_state;
  if (prior.IsNull()) {
    // The state starts null, not as the plan, so a Create that forgets to set it can be told apart
    // from one that did. The private state starts as the planned one.
    CreateResponse resp{Data(Data::Kind::kState, type->type), {}, planned_private};
    resource->Create(ctx, CreateRequest{config, planned, planned_private}, resp);
    diags.append(resp.diagnostics);
    // Only a create without errors is held to this. If the resource reported an error, a null
    // state is a legitimate answer and no second error is added.
    if (!diags.has_error() && resp.state.IsNull()) {
      std::string detail =
          std::string(
              "The Terraform Provider unexpectedly returned no resource state after having "
              "no errors in the resource creation.") +
          kProviderIssue +
          "\n\nThe resource may have been successfully created, but Terraform is not tracking it. "
          "Applying the configuration again with no other action may result in duplicate "
          "resource errors.";
      // The advice to import is given only when the resource implements import.
      if (dynamic_cast<ResourceWithImportState*>(resource.get()) != nullptr) {
        detail +=
            " Import the resource if the resource was actually created and Terraform should be tracking it.";
      }
      diags.add_error("Missing Resource State After Create", detail);
    }
    new_state = diags.has_error() ? UnknownsAsNull(resp.state.Raw()) : resp.state.Raw();
    // The import mark is ended only on success; after an error the private state goes back as the
    // resource left it.
    if (!diags.has_error()) EndImportMark(resp.private_state);
    out.private_state = resp.private_state.Encode();
  } else if (planned.IsNull()) {
    // Starts from the prior state, so a Delete that fails without touching the response keeps the
    // object tracked.
    DeleteResponse resp{prior, {}, planned_private};
    resource->Delete(ctx, DeleteRequest{prior, planned_private}, resp);
    diags.append(resp.diagnostics);
    // On success the object leaves the state whatever the resource did.
    new_state = diags.has_error() ? resp.state.Raw() : tf::Value::Null(type->type);
    // After a successful delete there is no object to attach private state to, so the result's
    // field stays empty.
    if (diags.has_error()) out.private_state = resp.private_state.Encode();
  } else {
    // Starts from the prior state and not the plan: an Update that fails before setting anything
    // then reports the old values, not changes that were never made.
    UpdateResponse resp{prior, {}, planned_private};
    resource->Update(ctx, UpdateRequest{config, planned, prior, planned_private}, resp);
    diags.append(resp.diagnostics);
    if (!diags.has_error() && resp.state.IsNull()) {
      diags.add_error(
          "Missing Resource State After Update",
          std::string("The Terraform Provider unexpectedly returned no resource state after having no "
                      "errors in the resource update.") +
              kProviderIssue);
    }
    new_state = resp.state.Raw();
    // An apply that succeeds ends what the import marked.
    if (!diags.has_error()) EndImportMark(resp.private_state);
    out.private_state = resp.private_state.Encode();
  }
  out.new_state = EncodeValue(new_state, type->type, Data::Kind::kState, diags);
  return out;
}

ReadResourceResult Server::ReadResource(const ReadResourceCall& call) {
  ReadResourceResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const ResourceType* type = state_->LookupResource(call.type_name, diags);
  if (type == nullptr) return out;
  // DecodeValue would quietly turn a missing state into null, so absence has to be caught here,
  // before decoding.
  if (!call.current_state) {
    diags.add_error(
        "Unexpected Read Request",
        "An unexpected error was encountered when reading the resource. This is always a problem with "
        "the provider. Please give the following information to the provider developer:\n\n"
        "Current resource state was not provided.");
    return out;
  }
  Data current = DecodeValue(call.current_state, type->type, Data::Kind::kState, diags);
  PrivateState private_state = PrivateState::Decode(call.private_state, diags);
  if (diags.has_error()) return out;
  // Done before the private state is copied into the request and the response, so that both carry
  // the stepped mark.
  StepImportMarkForRead(private_state);
  Context ctx = state_->Ctx("ReadResource", call.type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  if (!resource) return out;

  // Starts from the current state, so a Read that sets nothing leaves the object as it was. State
  // and private state are sent back even when Read reports an error.
  ReadResponse resp{current, {}, private_state};
  resource->Read(ctx, ReadRequest{current, private_state}, resp);
  diags.append(resp.diagnostics);
  out.private_state = resp.private_state.Encode();
  out.new_state = EncodeValue(resp.state.Raw(), type->type, Data::Kind::kState, diags);
  return out;
}

ImportResourceStateResult Server::ImportResourceState(const std::string& type_name, const std::string& id) {
  ImportResourceStateResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const ResourceType* type = state_->LookupResource(type_name, diags);
  if (type == nullptr) return out;
  Context ctx = state_->Ctx("ImportResourceState", type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  if (!resource) return out;
  // Import is an optional interface, found by casting the object, so the resource has to be built
  // and configured before the refusal below can be given.
  auto* importer = dynamic_cast<ResourceWithImportState*>(resource.get());
  if (importer == nullptr) {
    diags.add_error(
        "Resource Import Not Implemented",
        "This resource does not support import. Please contact the provider developer for additional "
        "information.");
    return out;
  }

  ImportStateResponse resp{Data(Data::Kind::kState, type->type), {}, {}};
  importer->ImportState(ctx, ImportStateRequest{id}, resp);
  diags.append(resp.diagnostics);
  if (diags.has_error()) return out;
  // A null state is an error only for a non-empty id. With an empty id the call goes on and
  // returns one imported object whose state is null.
  if (!id.empty() && resp.state.IsNull()) {
    diags.add_error(
        "Missing Resource Import State",
        "An unexpected error was encountered when importing the resource. This is always a problem with "
        "the provider. Please give the following information to the provider developer:\n\nResource "
        "ImportState method returned no State in response. If import is intentionally not supported, "
        "remove the Resource type ImportState method or return an error.");
    return out;
  }
  auto state = EncodeValue(resp.state.Raw(), type->type, Data::Kind::kState, diags);
  // Marked after ImportState has run, so the mark is added to whatever private state the resource
  // set. If encoding failed, nothing is imported and diags holds the reason.
  MarkImport(resp.private_state);
  if (state) out.imported.push_back(ImportedResource{type_name, std::move(*state), resp.private_state.Encode()});
  return out;
}

ReadDataSourceResult Server::ReadDataSource(const std::string& type_name, const OptionalValue& config) {
  ReadDataSourceResult out;
  tf::Diagnostics& diags = out.diagnostics;
  const DataSourceType* type = state_->LookupDataSource(type_name, diags);
  if (type == nullptr) return out;
  Data data = DecodeValue(config, type->type, Data::Kind::kConfiguration, diags);
  if (diags.has_error()) return out;
  Context ctx = state_->Ctx("ReadDataSource", type_name);
  auto source = state_->NewDataSource(*type, ctx, diags);
  if (!source) return out;

  // The state starts with the configuration's values, so Read only has to fill in what the
  // configuration left out.
  ReadDataSourceResponse resp{Data(Data::Kind::kState, type->type, data.Raw()), {}};
  source->Read(ctx, ReadDataSourceRequest{data}, resp);
  diags.append(resp.diagnostics);
  out.state = EncodeValue(resp.state.Raw(), type->type, Data::Kind::kState, diags);
  return out;
}

// Helper for a resource's ImportState that copies the request's id into one attribute. With path
// id and request id "a/b", the state becomes an object whose id is "a/b".
void ImportStatePassthroughID(const tf::Path& path, const ImportStateRequest& req,
                              ImportStateResponse& resp) {
  if (path.empty()) {
    resp.diagnostics.add_error(
        "Resource Import Passthrough Missing Attribute Path",
        "This is always an error in the provider. Please report the following to the "
        "provider developer:\n\nResource ImportState path must be set to a valid attribute "
        "path that can accept a string value.");
    return;
  }
  // Leaves the state untouched, which ImportResourceState accepts for an empty id.
  if (req.id.empty()) return;
  // A path that cannot take a string comes back as diagnostics and ends up in the import's result.
  resp.diagnostics.append(resp.state.SetAttribute(path, String::Known(req.id)));
}

}  // namespace fw
