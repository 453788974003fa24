// A managed resource type. The framework builds a fresh object for every
// call, configures it with the provider's resource data, then calls one
// operation; objects never live across calls.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/config_validators.h"
#include "plugin/framework/context.h"
#include "plugin/framework/data.h"
#include "plugin/framework/private_state.h"
#include "plugin/framework/schema.h"
#include "plugin/value/diagnostics.h"

namespace fw {

struct MetadataRequest {
  std::string provider_type_name;
};
struct MetadataResponse {
  std::string type_name;
};

struct SchemaResponse {
  fw::Schema schema;
  tf::Diagnostics diagnostics;
};

struct ConfigureRequest {
  std::any provider_data;  // empty before the provider was configured
};
struct ConfigureResponse {
  tf::Diagnostics diagnostics;
};

struct ValidateConfigRequest {
  Data config;
};
struct ValidateConfigResponse {
  tf::Diagnostics diagnostics;
};

struct ModifyPlanRequest {
  Data config;  // a null object on destroy
  Data plan;    // after defaults, unknown marking and attribute modifiers; null on destroy
  Data state;   // a null object on create
  PrivateState private_state;  // the prior state's
};
struct ModifyPlanResponse {
  Data plan;
  std::vector<tf::Path> requires_replace;
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // starts as the request's; the apply receives it
};

struct CreateRequest {
  Data config;
  Data plan;
  PrivateState private_state;  // the plan's (a replacement's may carry the prior's)
};
struct CreateResponse {
  Data state;  // starts as a null object
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // starts as the request's
};

struct ReadRequest {
  Data state;
  PrivateState private_state;
};
struct ReadResponse {
  Data state;  // starts as the current state; RemoveResource() drops it
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // starts as the request's
};

struct UpdateRequest {
  Data config;
  Data plan;
  Data state;
  PrivateState private_state;  // the plan's
};
struct UpdateResponse {
  Data state;  // starts as the prior state, not the plan
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // starts as the request's
};

struct DeleteRequest {
  Data state;
  PrivateState private_state;
};
struct DeleteResponse {
  Data state;  // the framework nulls it when no error was added
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // kept only when an error was added
};

struct ImportStateRequest {
  std::string id;
};
struct ImportStateResponse {
  Data state;  // starts as a null object
  tf::Diagnostics diagnostics;
  PrivateState private_state;  // starts empty
};

struct UpgradeStateRequest {
  // The stored state read with the upgrader's prior schema; null when the
  // upgrader declares none.
  const Data* state = nullptr;
  std::string raw_state_json;
};
struct UpgradeStateResponse {
  Data state;  // of the current schema; must be set
  tf::Diagnostics diagnostics;
};

struct StateUpgrader {
  std::optional<fw::Schema> prior_schema;
  std::function<void(const Context&, const UpgradeStateRequest&, UpgradeStateResponse&)> upgrade;
};

class Resource {
 public:
  virtual ~Resource() = default;

  virtual void Metadata(const Context& ctx, const MetadataRequest& req, MetadataResponse& resp) = 0;
  virtual void Schema(const Context& ctx, SchemaResponse& resp) = 0;
  virtual std::vector<ConfigValidatorPtr> ConfigValidators(const Context& ctx) { return {}; }
  virtual void Configure(const Context& ctx, const ConfigureRequest& req, ConfigureResponse& resp) {}
  // After the config validators, before the schema's own checks.
  virtual void ValidateConfig(const Context& ctx, const ValidateConfigRequest& req,
                              ValidateConfigResponse& resp) {}
  // Called for every plan: create, update and destroy.
  virtual void ModifyPlan(const Context& ctx, const ModifyPlanRequest& req, ModifyPlanResponse& resp) {}

  virtual void Create(const Context& ctx, const CreateRequest& req, CreateResponse& resp) = 0;
  virtual void Read(const Context& ctx, const ReadRequest& req, ReadResponse& resp) = 0;
  virtual void Update(const Context& ctx, const UpdateRequest& req, UpdateResponse& resp) = 0;
  virtual void Delete(const Context& ctx, const DeleteRequest& req, DeleteResponse& resp) = 0;
};

// Resources that can be imported implement this as well.
class ResourceWithImportState {
 public:
  virtual ~ResourceWithImportState() = default;
  virtual void ImportState(const Context& ctx, const ImportStateRequest& req, ImportStateResponse& resp) = 0;
};

// Resources whose schema version is above 0 and that upgrade older state.
class ResourceWithUpgradeState {
 public:
  virtual ~ResourceWithUpgradeState() = default;
  // Keyed by the stored version each upgrader reads.
  virtual std::map<int64_t, StateUpgrader> UpgradeState(const Context& ctx) = 0;
};

using ResourceFactory = std::function<std::unique_ptr<Resource>()>;

// The usual import: a non-empty identifier becomes the attribute at `path`,
// every other attribute null.
void ImportStatePassthroughID(const tf::Path& path, const ImportStateRequest& req, ImportStateResponse& resp);

}  // namespace fw
