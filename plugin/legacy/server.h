// legacy::Server: serves a legacy provider definition as a
// plugin::server::ProviderServer, answering as the legacy-schema SDK does
// (plans and applies carry legacy_type_system). Calls may run concurrently;
// the only thing that changes after construction is the meta value, which
// each call takes a snapshot of.
#pragma once

#include <any>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/schema.h"
#include "plugin/log/logger.h"
#include "plugin/log/text_logger.h"
#include "plugin/server/provider_server.h"

namespace legacy {

struct ServerOptions {
  // The standard text logger handed to callbacks; stderr with a date and
  // time prefix when not given.
  std::shared_ptr<plugin::log::TextLogger> text_log;
  plugin::log::Logger logger;
  std::chrono::steady_clock::duration callback_timeout = std::chrono::minutes(20);
};

class Server : public plugin::server::ProviderServer {
 public:
  explicit Server(Provider provider, ServerOptions options = {});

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
  struct ResourceType {
    const Resource* resource = nullptr;
    plugin::server::Schema schema;
    tf::Type type;
  };
  // Null, with an "unknown resource type" error, for a type not served.
  const ResourceType* Lookup(const std::string& type_name, tf::Diagnostics& diags) const;
  std::shared_ptr<const std::any> Meta() const;
  Context CallContext() const;
  // Runs a callback; its diagnostics with empty summaries mended.
  tf::Diagnostics Run(const Callback& callback, ResourceData& data) const;
  // The object a record leaves behind, or null when its id is empty.
  tf::Value FinalState(const ResourceType& rt, const ResourceData& data) const;
  // After a failed update that asked for it (SettleAfterFailure): `prior`
  // with each of `names` as one read of the object (with `levels`) finds
  // it, null where the server holds none; where that read fails, null, and
  // left unsettled (unsettled.h).
  struct Settled {
    tf::Value state;
    AttributeNames unsettled;
  };
  Settled SettleFailedUpdate(const ResourceType& rt, const tf::Value& prior, ResourceData::Levels levels,
                             const AttributeNames& names) const;

  const Provider provider_;
  const ServerOptions options_;
  const std::string self_check_problems_;
  plugin::server::Schema provider_schema_;
  std::map<std::string, ResourceType> types_;

  mutable std::mutex meta_mutex_;
  std::shared_ptr<const std::any> meta_;
};

}  // namespace legacy
