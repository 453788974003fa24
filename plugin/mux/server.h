// One provider server over several: Terraform sees one provider schema,
// and each resource or data-source request goes to the server that
// declares its type.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/mux/routes.h"
#include "plugin/server/provider_server.h"

namespace mux {

using ServerFactory = std::function<std::shared_ptr<plugin::server::ProviderServer>()>;

class Server final : public plugin::server::ProviderServer {
 public:
  // Calls each factory once, keeping the servers in this order. Nothing is
  // checked here: servers that do not fit together are reported by the
  // schema and metadata calls, and by every routed call.
  explicit Server(const std::vector<ServerFactory>& factories);

  plugin::server::GetProviderSchemaResult GetProviderSchema() override;
  plugin::server::GetMetadataResult GetMetadata() override;
  plugin::server::ValidateProviderConfigResult ValidateProviderConfig(
      const plugin::server::OptionalValue& config) override;
  tf::Diagnostics ValidateResourceConfig(const std::string& type_name,
                                         const plugin::server::OptionalValue& config) override;
  tf::Diagnostics ValidateDataSourceConfig(const std::string& type_name,
                                           const plugin::server::OptionalValue& config) override;
  tf::Diagnostics ConfigureProvider(const std::string& terraform_version,
                                    const plugin::server::OptionalValue& config) override;
  plugin::server::PlanResourceChangeResult PlanResourceChange(
      const plugin::server::PlanResourceChangeCall& call) override;
  plugin::server::ApplyResourceChangeResult ApplyResourceChange(
      const plugin::server::ApplyResourceChangeCall& call) override;
  plugin::server::ReadResourceResult ReadResource(const plugin::server::ReadResourceCall& call) override;
  plugin::server::ImportResourceStateResult ImportResourceState(const std::string& type_name,
                                                                const std::string& id) override;
  plugin::server::UpgradeResourceStateResult UpgradeResourceState(
      const plugin::server::UpgradeResourceStateCall& call) override;
  plugin::server::ReadDataSourceResult ReadDataSource(const std::string& type_name,
                                                      const plugin::server::OptionalValue& config) override;
  plugin::server::MoveResourceStateResult MoveResourceState(
      const plugin::server::MoveResourceStateCall& call) override;
  std::string StopProvider() override;

 private:
  // The server for a type, or the diagnostics that answer the request.
  struct Route {
    plugin::server::ProviderServer* server = nullptr;
    plugin::server::ServerCapabilities capabilities;
    tf::Diagnostics failure;
  };
  Route RouteResource(const std::string& type_name);
  Route RouteDataSource(const std::string& type_name);
  // Learns the routes from every server's metadata when no schema call has.
  void DiscoverLocked();

  std::vector<std::shared_ptr<plugin::server::ProviderServer>> servers_;

  std::mutex mutex_;  // guards the routing state; held while servers are asked for it
  Routes routes_;
  bool discovery_complete_ = false;
  tf::Diagnostics discovery_diagnostics_;
};

// Builds the multiplexer now and returns a factory that hands out that one
// instance: the servers behind it are made once per process.
ServerFactory NewFactory(const std::vector<ServerFactory>& factories);

}  // namespace mux
