// The provider: its type name, configuration schema, configuration (which
// hands data to resources and data sources) and its lists of types.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace fw {

struct ProviderMetadataResponse {
  std::string type_name;
  std::string version;
};

struct ProviderConfigureRequest {
  std::string terraform_version;
  // As Terraform sent it: values may still be unknown during a plan.
  Data config;
};
struct ProviderConfigureResponse {
  tf::Diagnostics diagnostics;
  // Kept even when errors were added; a later configuration replaces both.
  std::any resource_data;
  std::any data_source_data;
};

class Provider {
 public:
  virtual ~Provider() = default;

  virtual void Metadata(const Context& ctx, ProviderMetadataResponse& resp) = 0;
  virtual void Schema(const Context& ctx, SchemaResponse& resp) = 0;
  virtual std::vector<ConfigValidatorPtr> ConfigValidators(const Context& ctx) { return {}; }
  virtual void ValidateConfig(const Context& ctx, const ValidateConfigRequest& req,
                              ValidateConfigResponse& resp) {}
  virtual void Configure(const Context& ctx, const ProviderConfigureRequest& req,
                         ProviderConfigureResponse& resp) = 0;
  virtual std::vector<ResourceFactory> Resources(const Context& ctx) = 0;
  virtual std::vector<DataSourceFactory> DataSources(const Context& ctx) = 0;
  // Terraform asked the provider to stop: work in flight should end soon.
  // Runs while other calls may be running.
  virtual void Stop(const Context& ctx) {}
};

}  // namespace fw
