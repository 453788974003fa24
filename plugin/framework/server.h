// The server for framework providers: the framework's flow for every RPC,
// over one fw::Provider. Safe for concurrent calls.
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/framework/provider_server.h"
#include "plugin/log/logger.h"

namespace fw {

class Server final : public ProviderServer {
 public:
  Server(std::shared_ptr<Provider> provider, plugin::log::Logger logger);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  GetProviderSchemaResult GetProviderSchema() override;
  GetMetadataResult GetMetadata() override;
  tf::Diagnostics ValidateProviderConfig(const OptionalValue& config) override;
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
  // provider's Stop runs.
  void StopProvider() override;

  struct State;  // caches and provider data, private to the implementation

 private:
  std::unique_ptr<State> state_;
};

}  // namespace fw
