// The server for framework providers: the framework's flow for every RPC,
// over one fw::Provider, in the server layer's internal form. Safe for
// concurrent calls.
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/log/logger.h"
#include "plugin/server/provider_server.h"

namespace fw {

// The internal form's calls and results, by their short names.
using plugin::server::ApplyResourceChangeCall;
using plugin::server::ApplyResourceChangeResult;
using plugin::server::DynamicValue;
using plugin::server::GetMetadataResult;
using plugin::server::GetProviderSchemaResult;
using plugin::server::ImportedResource;
using plugin::server::ImportResourceStateResult;
using plugin::server::OptionalValue;
using plugin::server::PlanResourceChangeCall;
using plugin::server::PlanResourceChangeResult;
using plugin::server::RawState;
using plugin::server::ReadDataSourceResult;
using plugin::server::ReadResourceCall;
using plugin::server::ReadResourceResult;
using plugin::server::TypeNotFound;
using plugin::server::UpgradeResourceStateCall;
using plugin::server::UpgradeResourceStateResult;
using plugin::server::ValidateProviderConfigResult;

class Server final : public plugin::server::ProviderServer {
 public:
  Server(std::shared_ptr<Provider> provider, plugin::log::Logger logger);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Schemas as Terraform sees them (WireSchema).
  GetProviderSchemaResult GetProviderSchema() override;
  GetMetadataResult GetMetadata() override;
  // The prepared configuration is the request's, unchanged.
  ValidateProviderConfigResult ValidateProviderConfig(const OptionalValue& config) override;
  tf::Diagnostics ValidateResourceConfig(const std::string& type_name, const OptionalValue& config) override;
  tf::Diagnostics ValidateDataSourceConfig(const std::string& type_name,
                                           const OptionalValue& config) override;
  tf::Diagnostics ConfigureProvider(const std::string& terraform_version,
                                    const OptionalValue& config) override;
  PlanResourceChangeResult PlanResourceChange(const PlanResourceChangeCall& call) override;
  ApplyResourceChangeResult ApplyResourceChange(const ApplyResourceChangeCall& call) override;
  ReadResourceResult ReadResource(const ReadResourceCall& call) override;
  ImportResourceStateResult ImportResourceState(const std::string& type_name, const std::string& id) override;
  UpgradeResourceStateResult UpgradeResourceState(const UpgradeResourceStateCall& call) override;
  ReadDataSourceResult ReadDataSource(const std::string& type_name, const OptionalValue& config) override;
  // Context::Stopped() turns true for running and later calls, and the
  // provider's Stop runs. Never reports an error.
  std::string StopProvider() override;

  struct State;  // caches and provider data, private to the implementation

 private:
  std::unique_ptr<State> state_;
};

}  // namespace fw
