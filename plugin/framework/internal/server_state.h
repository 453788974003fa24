// The server's shared state and the steps every RPC shares: type lookup,
// decoding and encoding values, building and configuring objects.
#pragma once

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "plugin/framework/internal/schema_checks.h"
#include "plugin/framework/server.h"

namespace fw {

struct ResourceType {
  ResourceFactory factory;
  Schema schema;
  tf::Type type;
  tf::Diagnostics schema_diagnostics;  // the type is unusable when these hold an error
};

struct DataSourceType {
  DataSourceFactory factory;
  Schema schema;
  tf::Type type;
  tf::Diagnostics schema_diagnostics;
};

// Everything learnt from the provider once: names, schemas, factories.
struct Registry {
  std::string provider_type_name;
  Schema provider_schema;
  tf::Type provider_type;
  tf::Diagnostics provider_diagnostics;

  std::map<std::string, ResourceType> resources;
  std::vector<std::string> resource_names;  // in the provider's order
  tf::Diagnostics resource_diagnostics;     // names and schemas

  std::map<std::string, DataSourceType> data_sources;
  std::vector<std::string> data_source_names;
  tf::Diagnostics data_source_diagnostics;

  tf::Diagnostics naming_diagnostics;  // missing and repeated type names only
};

// Provider data handed out by ConfigureProvider.
struct ProviderData {
  std::any resources;
  std::any data_sources;
};

struct Server::State {
  State(std::shared_ptr<Provider> p, plugin::log::Logger l) : provider(std::move(p)), logger(std::move(l)) {}

  Context Ctx(std::string_view rpc, std::string_view type_name = {}) const;
  const Registry& registry();

  // nullptr, with a diagnostic, when the type is unknown or its schema failed.
  const ResourceType* LookupResource(const std::string& name, tf::Diagnostics& diags);
  const DataSourceType* LookupDataSource(const std::string& name, tf::Diagnostics& diags);

  ProviderData provider_data() const;
  void set_provider_data(ProviderData data);

  // A fresh resource configured with the current resource data; nullptr
  // when Configure added an error.
  std::unique_ptr<Resource> NewResource(const ResourceType& type, const Context& ctx, tf::Diagnostics& diags);
  std::unique_ptr<DataSource> NewDataSource(const DataSourceType& type, const Context& ctx,
                                            tf::Diagnostics& diags);

  std::shared_ptr<Provider> provider;
  plugin::log::Logger logger;
  std::atomic<bool> stopped{false};

 private:
  std::once_flag registry_once_;
  Registry registry_;
  mutable std::mutex data_mutex_;
  ProviderData data_;
};

// Decodes a DynamicValue against `type`: an absent value is a null object.
// A value that does not decode adds "Unable to Convert <kind>".
Data DecodeValue(const OptionalValue& dv, const tf::Type& type, Data::Kind kind, tf::Diagnostics& diags);
// Encodes a response value as msgpack; failures add a diagnostic.
OptionalValue EncodeValue(const tf::Value& v, const tf::Type& type, Data::Kind kind, tf::Diagnostics& diags);

// The schema's own checks of a configuration: integer conversion, read-only
// and required attributes, deprecation warnings.
void ValidateAgainstSchema(const Schema& schema, const Data& config, tf::Diagnostics& diags);

}  // namespace fw
