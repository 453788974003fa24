// A data source type: like a resource, built fresh for every call and
// configured with the provider's data-source data.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "plugin/framework/resource.h"

namespace fw {

struct ReadDataSourceRequest {
  Data config;
};
struct ReadDataSourceResponse {
  Data state;  // starts as a copy of the configuration
  tf::Diagnostics diagnostics;
};

class DataSource {
 public:
  virtual ~DataSource() = default;

  virtual void Metadata(const Context& ctx, const MetadataRequest& req, MetadataResponse& resp) = 0;
  virtual void Schema(const Context& ctx, SchemaResponse& resp) = 0;
  virtual std::vector<ConfigValidatorPtr> ConfigValidators(const Context& ctx) { return {}; }
  virtual void Configure(const Context& ctx, const ConfigureRequest& req, ConfigureResponse& resp) {}
  virtual void ValidateConfig(const Context& ctx, const ValidateConfigRequest& req,
                              ValidateConfigResponse& resp) {}
  virtual void Read(const Context& ctx, const ReadDataSourceRequest& req, ReadDataSourceResponse& resp) = 0;
};

using DataSourceFactory = std::function<std::unique_ptr<DataSource>()>;

}  // namespace fw
