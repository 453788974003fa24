/*
 * Implements the test provider and the passing of its object store to the resources. Configure
 * settles on a directory, creates one Store for it and puts the shared pointer into the response
 * for resources and for data sources. ConfigureStore takes it out again on the resource side, and
 * HaveStore guards the operations that need it. Both sides must use exactly
 * std::shared_ptr<Store>, because the pointer travels inside a std::any.
 */
#include "plugin/framework/testing/testprovider/provider.h"

#include <cstdlib>

#include "plugin/framework/model.h"

namespace fwtest {

namespace {

struct ProviderModel {
  fw::String store;
  fw::String label;
  static constexpr auto Fields() {
    return std::array{fw::Field<ProviderModel>{"store", &ProviderModel::store},
                      fw::Field<ProviderModel>{"label", &ProviderModel::label}};
  }
};

class TestProvider final : public fw::Provider {
 public:
  void Metadata(const fw::Context&, fw::ProviderMetadataResponse& resp) override {
    // Resources add their suffix to this name, so "_member" becomes "fwtest_member".
    resp.type_name = "fwtest";
    resp.version = "0.1.0";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.attributes = {
        fw::Attribute::String("store").Optional().Description("Directory holding the objects"),
        fw::Attribute::String("label").Optional().DeprecationMessage("label is no longer used"),
    };
  }

  void Configure(const fw::Context& ctx, const fw::ProviderConfigureRequest& req,
                 fw::ProviderConfigureResponse& resp) override {
    ProviderModel model;
    resp.diagnostics.append(req.config.Get(&model));
    if (resp.diagnostics.has_error()) return;
    std::string dir = model.store.ValueString();
    // Only a null store falls back to the environment. An explicit empty string does not, and ends
    // in the error below.
    if (model.store.IsNull()) {
      const char* env = std::getenv("FWTEST_STORE");
      dir = env != nullptr ? env : "";
    }
    if (dir.empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("store"), "Missing store",
                                           "Set store or the FWTEST_STORE environment variable.");
      return;
    }
    auto store = std::make_shared<Store>(dir);
    // Resources and data sources share one Store, so a data source reads the objects that the
    // resources wrote.
    resp.resource_data = store;
    resp.data_source_data = store;
    ctx.log().Debug("[DEBUG] fwtest store : " + dir);
  }

  std::vector<fw::ResourceFactory> Resources(const fw::Context&) override {
    return {NewThingResource, NewMemberResource};
  }
  std::vector<fw::DataSourceFactory> DataSources(const fw::Context&) override { return {NewThingDataSource}; }
};

}  // namespace

std::shared_ptr<fw::Provider> NewProvider() { return std::make_shared<TestProvider>(); }

void ConfigureStore(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp,
                    std::shared_ptr<Store>* store) {
  // Without provider data this returns quietly and leaves the store null; an operation that needs
  // it then gets the error from HaveStore.
  if (!req.provider_data.has_value()) return;
  // The pointer form of any_cast gives null for another type instead of throwing, so a mismatch
  // becomes a diagnostic.
  if (const auto* s = std::any_cast<std::shared_ptr<Store>>(&req.provider_data)) {
    *store = *s;
    return;
  }
  resp.diagnostics.add_error("Unexpected Resource Configure Type",
                             std::string("Expected fwtest::Store, got: ") + req.provider_data.type().name() +
                                 ". Please report this issue to the provider developers.");
}

bool HaveStore(const std::shared_ptr<Store>& store, tf::Diagnostics& diags) {
  if (store) return true;
  diags.add_error("Unconfigured Provider", "The provider was not configured before this operation.");
  return false;
}

}  // namespace fwtest
