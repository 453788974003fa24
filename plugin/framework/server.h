// The protocol-agnostic server: every RPC of the plugin protocol in one
// internal form, for the protocol-5 and protocol-6 adapters to translate.
// No call throws or fails as a whole: every failure is a diagnostic.
// Safe for concurrent calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/provider.h"
#include "plugin/log/logger.h"

namespace fw {

// DynamicValue bytes as they travel; absent means null.
struct DynamicValue {
  std::string msgpack;
  std::string json;
};
using OptionalValue = std::optional<DynamicValue>;

struct ServerCapabilities {
  bool plan_destroy = true;
  bool get_provider_schema_optional = true;
  bool move_resource_state = false;
  bool generate_resource_config = false;
};

struct GetProviderSchemaResult {
  ServerCapabilities capabilities;
  std::optional<Schema> provider;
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

struct PlanResourceChangeCall {
  std::string type_name;
  OptionalValue prior_state, proposed_new_state, config;
  std::string prior_private;
};
struct PlanResourceChangeResult {
  OptionalValue planned_state;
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

// "<What> Type Not Found" for a type the provider does not have, such as
// what = "ephemeral resource".
tf::Diagnostics TypeNotFound(const std::string& what, const std::string& name);

class Server {
 public:
  Server(std::shared_ptr<Provider> provider, plugin::log::Logger logger);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  GetProviderSchemaResult GetProviderSchema();
  GetMetadataResult GetMetadata();
  tf::Diagnostics ValidateProviderConfig(const OptionalValue& config);
  tf::Diagnostics ValidateResourceConfig(const std::string& type_name, const OptionalValue& config);
  tf::Diagnostics ValidateDataSourceConfig(const std::string& type_name, const OptionalValue& config);
  tf::Diagnostics ConfigureProvider(const std::string& terraform_version, const OptionalValue& config);
  PlanResourceChangeResult PlanResourceChange(const PlanResourceChangeCall& call);
  ApplyResourceChangeResult ApplyResourceChange(const ApplyResourceChangeCall& call);
  ReadResourceResult ReadResource(const ReadResourceCall& call);
  ImportResourceStateResult ImportResourceState(const std::string& type_name, const std::string& id);
  UpgradeResourceStateResult UpgradeResourceState(const UpgradeResourceStateCall& call);
  ReadDataSourceResult ReadDataSource(const std::string& type_name, const OptionalValue& config);
  // Tells running and later calls to give up (Context::Stopped); answers at once.
  void StopProvider();

  struct State;  // caches and provider data, private to the implementation

 private:
  std::unique_ptr<State> state_;
};

}  // namespace fw
