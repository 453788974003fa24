/*
 * Provides a provider "p" with one resource type and one data source type, whose behaviour comes
 * from a shared Hooks object that the test fills in. MakeProvider wraps the hooks in a provider;
 * its factories pass the same pointer to every object they build, so all of them see the same
 * callbacks, schema and validators. Most methods only forward to a hook. Object and Summaries help
 * at the two ends, building configuration values and reducing diagnostics to short strings for
 * matching.
 */
#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {

namespace {

// A hook that is not set makes its method do nothing, so the response stays as the caller prepared
// it. Hooks are looked up at each call, so a test can change them after the object exists.
class HookedResource : public Resource {
 public:
  explicit HookedResource(std::shared_ptr<const Hooks> hooks) : hooks_(std::move(hooks)) {}

  void Metadata(const Context&, const MetadataRequest& req, MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_r";
  }
  void Schema(const Context&, SchemaResponse& resp) override { resp.schema = hooks_->schema; }
  std::vector<ConfigValidatorPtr> ConfigValidators(const Context&) override { return hooks_->validators; }
  void Configure(const Context&, const ConfigureRequest& req, ConfigureResponse& resp) override {
    if (hooks_->configure) hooks_->configure(req, resp);
  }
  void ValidateConfig(const Context&, const ValidateConfigRequest& req,
                      ValidateConfigResponse& resp) override {
    if (hooks_->validate) hooks_->validate(req, resp);
  }
  void ModifyPlan(const Context&, const ModifyPlanRequest& req, ModifyPlanResponse& resp) override {
    if (hooks_->modify_plan) hooks_->modify_plan(req, resp);
  }
  void Create(const Context&, const CreateRequest& req, CreateResponse& resp) override {
    if (hooks_->create) hooks_->create(req, resp);
  }
  void Read(const Context&, const ReadRequest& req, ReadResponse& resp) override {
    if (hooks_->read) hooks_->read(req, resp);
  }
  void Update(const Context&, const UpdateRequest& req, UpdateResponse& resp) override {
    if (hooks_->update) hooks_->update(req, resp);
  }
  void Delete(const Context&, const DeleteRequest& req, DeleteResponse& resp) override {
    if (hooks_->del) hooks_->del(req, resp);
  }

 protected:
  std::shared_ptr<const Hooks> hooks_;
};

// A class of its own, because support for import and upgrade shows in the interfaces a resource
// implements: ResourceDriver finds them with dynamic_cast. A plain HookedResource is seen as
// having neither.
class ImportableResource : public HookedResource,
                           public ResourceWithImportState,
                           public ResourceWithUpgradeState {
 public:
  using HookedResource::HookedResource;
  void ImportState(const Context&, const ImportStateRequest& req, ImportStateResponse& resp) override {
    if (hooks_->import) hooks_->import(req, resp);
  }
  std::map<int64_t, StateUpgrader> UpgradeState(const Context&) override {
    // With only the import hook set this class is still used, and it then offers no upgraders.
    return hooks_->upgraders ? hooks_->upgraders() : std::map<int64_t, StateUpgrader>{};
  }
};

class HookedDataSource : public DataSource {
 public:
  explicit HookedDataSource(std::shared_ptr<const Hooks> hooks) : hooks_(std::move(hooks)) {}
  void Metadata(const Context&, const MetadataRequest& req, MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_d";
  }
  void Schema(const Context&, SchemaResponse& resp) override {
    resp.schema = hooks_->schema;
    // Lets one hooks schema serve both types: plan modifiers and defaults are kept for the
    // resource and removed here. Only the copy in the response is changed.
    for (auto& a : resp.schema.attributes) {
      a.plan_modifiers.clear();
      a.default_value.reset();
    }
  }
  std::vector<ConfigValidatorPtr> ConfigValidators(const Context&) override { return hooks_->validators; }
  void Configure(const Context&, const ConfigureRequest& req, ConfigureResponse& resp) override {
    // The same configure hook as the resource's, so a hook that fails does so for both types.
    if (hooks_->configure) hooks_->configure(req, resp);
  }
  void Read(const Context&, const ReadDataSourceRequest&, ReadDataSourceResponse&) override {}

 private:
  std::shared_ptr<const Hooks> hooks_;
};

class HookedProvider : public Provider {
 public:
  // The schema type is written fw::Schema because the method named Schema hides it inside this
  // class.
  HookedProvider(std::shared_ptr<const Hooks> hooks, fw::Schema schema)
      : hooks_(std::move(hooks)), schema_(std::move(schema)) {}
  void Metadata(const Context&, ProviderMetadataResponse& resp) override { resp.type_name = "p"; }
  void Schema(const Context&, SchemaResponse& resp) override { resp.schema = schema_; }
  void Configure(const Context&, const ProviderConfigureRequest&, ProviderConfigureResponse& resp) override {
    // The two texts differ, so a configure hook can tell which of them it was handed.
    resp.resource_data = std::string("resource data");
    resp.data_source_data = std::string("data source data");
  }
  std::vector<ResourceFactory> Resources(const Context&) override {
    // Counts how often the list is asked for, and does so through a pointer to const Hooks.
    hooks_->resource_lists++;
    // The factory captures this copy instead of the provider, so it keeps the hooks alive and can
    // be called after the provider is gone.
    auto hooks = hooks_;
    // The class is chosen when the list is requested. Setting import or upgraders afterwards does
    // not alter factories already returned.
    if (hooks->import || hooks->upgraders) {
      return {[hooks]() -> std::unique_ptr<Resource> { return std::make_unique<ImportableResource>(hooks); }};
    }
    return {[hooks]() -> std::unique_ptr<Resource> { return std::make_unique<HookedResource>(hooks); }};
  }
  std::vector<DataSourceFactory> DataSources(const Context&) override {
    auto hooks = hooks_;
    return {[hooks] { return std::make_unique<HookedDataSource>(hooks); }};
  }

 private:
  std::shared_ptr<const Hooks> hooks_;
  fw::Schema schema_;
};

}  // namespace

std::shared_ptr<Provider> MakeProvider(std::shared_ptr<const Hooks> hooks, Schema provider_schema) {
  return std::make_shared<HookedProvider>(std::move(hooks), std::move(provider_schema));
}

// Fills every attribute not given with a null of its type. Names the schema lacks are dropped
// silently, unlike in ObjectOf, which fails the test.
tf::Value Object(const Schema& schema, std::map<std::string, tf::Value> attributes) {
  std::map<std::string, tf::Value> all;
  for (const auto& a : schema.attributes) {
    auto it = attributes.find(a.name);
    all.emplace(a.name, it != attributes.end() ? it->second : tf::Value::Null(a.type()));
  }
  return tf::Value::ObjectVal(std::move(all));
}

std::vector<std::string> Summaries(const tf::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    // Gives "Attribute Deprecated @b" for a diagnostic tied to b, and the bare summary for one
    // without an attribute.
    out.push_back(d.summary + (d.attribute ? " @" + d.attribute->to_string() : ""));
  }
  return out;
}

}  // namespace fw::testing
