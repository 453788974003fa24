// The fwtest_thing data source: a stored thing by name.
#include "plugin/framework/testing/testprovider/provider.h"
#include "plugin/framework/testing/testprovider/thing_model.h"
#include "plugin/value/json_codec.h"

namespace fwtest {

namespace {

// The data source's narrower view of a thing. The names in Fields must match the attributes in
// Schema, because model and schema data are matched through them. The note, size, enabled, labels
// and display of a stored thing have no place here and are dropped.
struct ThingDataModel {
  fw::String id;
  fw::String name;
  fw::String description;
  fw::Int64 weight;
  fw::Set tags;
  fw::Int64 revision;
  static constexpr auto Fields() {
    using F = fw::Field<ThingDataModel>;
    return std::array{F{"id", &ThingDataModel::id},
                      F{"name", &ThingDataModel::name},
                      F{"description", &ThingDataModel::description},
                      F{"weight", &ThingDataModel::weight},
                      F{"tags", &ThingDataModel::tags},
                      F{"revision", &ThingDataModel::revision}};
  }
};

class ThingDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_thing";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    // name is the lookup key and the one input; Read fills in the rest.
    resp.schema.attributes = {
        fw::Attribute::String("id").Computed().MarkdownDescription(
            "ID of the resource in the terraform state"),
        fw::Attribute::String("name").Required(),
        fw::Attribute::String("description").Computed(),
        fw::Attribute::Int64("weight").Computed(),
        fw::Attribute::StringSet("tags").Computed(),
        fw::Attribute::Int64("revision").Computed(),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureStore(req, resp, &store_);
  }

  // Looks the object up under the configured name. That works because the resource's Create copies
  // name into id, and id is the key it saves under.
  void Read(const fw::Context&, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    ThingDataModel model;
    resp.diagnostics.append(req.config.Get(&model));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    auto stored = store_->Get(kThingKind, model.name.ValueString());
    // The order matters: the optional may be looked at only once the result is known to be ok.
    // Both failures end in one error, with different text.
    if (!stored.ok() || !*stored) {
      resp.diagnostics.add_error("Client Error", stored.ok() ? "thing " + model.name.ToString() + " not found"
                                                             : stored.error().to_string());
      return;
    }
    ThingModel thing;
    // The stored JSON has the resource's full set of attributes, so it is decoded with the
    // resource's type and read into ThingModel before the shared fields are copied over.
    fw::Data data(fw::Data::Kind::kState, ThingType());
    auto v = tf::DecodeJson(**stored, data.type());
    if (!v.ok()) {
      resp.diagnostics.add_error("Client Error", v.error().to_string());
      return;
    }
    data.SetRaw(std::move(*v));
    resp.diagnostics.append(data.Get(&thing));
    if (resp.diagnostics.has_error()) return;
    model.id = thing.id;
    model.description = thing.description;
    model.weight = thing.weight;
    model.tags = thing.tags;
    model.revision = thing.revision;
    // name still holds the configured value from the first Get.
    resp.diagnostics.append(resp.state.Set(model));
  }

 private:
  // The resource's schema type, which the stored objects follow.
  static tf::Type ThingType() {
    // Asks a throwaway resource for its schema, so the type follows the resource when attributes
    // change. No store or real context is needed, since that Schema method uses neither.
    fw::SchemaResponse schema;
    NewThingResource()->Schema(fw::Context(plugin::log::Logger(), nullptr), schema);
    return schema.schema.ObjectType();
  }

  std::shared_ptr<Store> store_;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewThingDataSource() { return std::make_unique<ThingDataSource>(); }

}  // namespace fwtest
