// Every RPC of the plugin protocol in one internal form, independent of the
// protocol version: what the protocol-5 and protocol-6 adapters translate to
// and from. A framework provider, a legacy-schema provider and a
// multiplexer over several providers each implement it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/server/schema.h"
#include "plugin/value/diagnostics.h"
#include "plugin/value/path.h"

namespace plugin::server {

// DynamicValue bytes as they travel; absent means the field was not sent.
struct DynamicValue {
  std::string msgpack;
  std::string json;

  friend bool operator==(const DynamicValue&, const DynamicValue&) = default;
};
using OptionalValue = std::optional<DynamicValue>;

struct ServerCapabilities {
  bool plan_destroy = true;
  bool get_provider_schema_optional = true;
  bool move_resource_state = false;
  bool generate_resource_config = false;

  friend bool operator==(const ServerCapabilities&, const ServerCapabilities&) = default;
};

struct GetProviderSchemaResult {
  ServerCapabilities capabilities;
  std::optional<Schema> provider;
  std::optional<Schema> provider_meta;
  std::map<std::string, Schema> resources;
  std::map<std::string, Schema> data_sources;
  tf::Diagnostics diagnostics;
};

struct GetMetadataResult {
  ServerCapabilities capabilities;
  std::vector<std::string> resources;
  std::vector<std::string> data_sources;
  tf::Diagnostics diagnostics;
};

// Protocol 5 hands a prepared configuration back (PrepareProviderConfig);
// protocol 6 only validates, and its adapter drops prepared_config.
struct ValidateProviderConfigResult {
  OptionalValue prepared_config;
  tf::Diagnostics diagnostics;
};

struct PlanResourceChangeCall {
  std::string type_name;
  OptionalValue prior_state, proposed_new_state, config;
  std::string prior_private;
};
struct PlanResourceChangeResult {
  OptionalValue planned_state;
  bool legacy_type_system = false;
  std::vector<tf::Path> requires_replace;
  std::string planned_private;
  tf::Diagnostics diagnostics;
};

struct ApplyResourceChangeCall {
  std::string type_name;
  OptionalValue prior_state, planned_state, config;
  std::string planned_private;
};
struct ApplyResourceChangeResult {
  OptionalValue new_state;
  bool legacy_type_system = false;
  std::string private_state;
  tf::Diagnostics diagnostics;
};

struct ReadResourceCall {
  std::string type_name;
  OptionalValue current_state;
  std::string private_state;
};
struct ReadResourceResult {
  OptionalValue new_state;
  std::string private_state;
  tf::Diagnostics diagnostics;
};

struct ImportedResource {
  std::string type_name;
  DynamicValue state;
  std::string private_state;
};
struct ImportResourceStateResult {
  std::vector<ImportedResource> imported;
  tf::Diagnostics diagnostics;
};

struct RawState {
  std::string json;
  std::map<std::string, std::string> flatmap;
};
struct UpgradeResourceStateCall {
  std::string type_name;
  int64_t version = 0;
  std::optional<RawState> raw_state;
};
struct UpgradeResourceStateResult {
  OptionalValue upgraded_state;
  tf::Diagnostics diagnostics;
};

struct ReadDataSourceResult {
  OptionalValue state;
  tf::Diagnostics diagnostics;
};

struct MoveResourceStateCall {
  std::string source_type_name;
  std::string target_type_name;
};
struct MoveResourceStateResult {
  OptionalValue target_state;
  tf::Diagnostics diagnostics;
};

// No call throws or fails as a whole: every failure is a diagnostic. Calls
// may arrive concurrently.
class ProviderServer {
 public:
  virtual ~ProviderServer() = default;

  virtual GetProviderSchemaResult GetProviderSchema() = 0;
  virtual GetMetadataResult GetMetadata() = 0;
  virtual ValidateProviderConfigResult ValidateProviderConfig(const OptionalValue& config) = 0;
  virtual tf::Diagnostics ValidateResourceConfig(const std::string& type_name,
                                                 const OptionalValue& config) = 0;
  virtual tf::Diagnostics ValidateDataSourceConfig(const std::string& type_name,
                                                   const OptionalValue& config) = 0;
  virtual tf::Diagnostics ConfigureProvider(const std::string& terraform_version,
                                            const OptionalValue& config) = 0;
  virtual PlanResourceChangeResult PlanResourceChange(const PlanResourceChangeCall& call) = 0;
  virtual ApplyResourceChangeResult ApplyResourceChange(const ApplyResourceChangeCall& call) = 0;
  virtual ReadResourceResult ReadResource(const ReadResourceCall& call) = 0;
  virtual ImportResourceStateResult ImportResourceState(const std::string& type_name,
                                                        const std::string& id) = 0;
  virtual UpgradeResourceStateResult UpgradeResourceState(const UpgradeResourceStateCall& call) = 0;
  virtual ReadDataSourceResult ReadDataSource(const std::string& type_name, const OptionalValue& config) = 0;
  // Moves of state between resource types. The default has none and
  // answers "Movable Resource Type Not Found" for the target type.
  virtual MoveResourceStateResult MoveResourceState(const MoveResourceStateCall& call);
  // Asks running and later calls to give up; answers at once. Returns the
  // error text for Terraform, empty when none.
  virtual std::string StopProvider() = 0;
};

// "<What> Type Not Found" for a type the provider does not have, such as
// what = "ephemeral resource".
tf::Diagnostics TypeNotFound(const std::string& what, const std::string& name);

}  // namespace plugin::server
