// fwtest_thing: one object with every attribute kind, defaults, plan
// modifiers, a deprecated attribute, plan modification, import and a state
// upgrade from version 0.
#include "plugin/framework/plan_modifiers.h"
#include "plugin/framework/testing/testprovider/provider.h"
#include "plugin/framework/testing/testprovider/thing_model.h"
#include "plugin/value/json_codec.h"

namespace fwtest {

namespace {

// Version 0 named the description "text" and kept tags in a list.
struct ThingModelV0 {
  fw::String id;
  fw::String name;
  fw::String text;
  fw::List tags;
  static constexpr auto Fields() {
    using F = fw::Field<ThingModelV0>;
    return std::array{F{"id", &ThingModelV0::id}, F{"name", &ThingModelV0::name},
                      F{"text", &ThingModelV0::text}, F{"tags", &ThingModelV0::tags}};
  }
};

// Describes saved version 0 state so that it can be read into ThingModelV0. Names and types must
// stay in step with that struct, and must not follow later changes to the current schema.
fw::Schema SchemaV0() {
  fw::Schema s;
  s.attributes = {fw::Attribute::String("id"), fw::Attribute::String("name"), fw::Attribute::String("text"),
                  fw::Attribute::StringList("tags")};
  return s;
}

// Name "a" gives "thing a". A name that is not known yet gives an unknown display, so the plan
// does not promise a value that could change.
fw::String DisplayOf(const fw::String& name) {
  return name.IsKnown() ? fw::String::Known("thing " + name.ValueString()) : fw::String::Unknown();
}

// Keeps one thing in the store under its id. ModifyPlan completes the planned values, Create and
// Update write them through Save and only then publish the new state, and Read replaces the state
// with what the store holds. Configure must have supplied the store before any of the operations
// that touch it.
class ThingResource final : public fw::Resource,
                            public fw::ResourceWithImportState,
                            public fw::ResourceWithUpgradeState {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_thing";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    fw::Schema& s = resp.schema;
    // Goes with the key 0 in UpgradeState: state saved at version 0 is upgraded to this one.
    // Another incompatible change to the attributes needs a higher number and a further upgrader.
    s.version = 1;
    s.markdown_description = "A thing in the store";
    // A new name forces replacement because the name becomes the id, and so the store key. The id
    // is kept from prior state during planning, since Update saves under the planned id. weight
    // and enabled are computed as well as optional so that their defaults can fill in an omitted
    // value.
    s.attributes = {
        fw::Attribute::String("id")
            .Computed()
            .MarkdownDescription("ID of the resource")
            .PlanModifiers({fw::UseStateForUnknown()}),
        fw::Attribute::String("name").Required().PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("description").Optional(),
        fw::Attribute::String("note").Optional().DeprecationMessage("use description instead"),
        fw::Attribute::Int32("size").Optional(),
        fw::Attribute::Int64("weight").Optional().Computed().Default(fw::StaticInt64(10)),
        fw::Attribute::Bool("enabled")
            .Optional()
            .Computed()
            .Default(fw::StaticBool(true))
            .PlanModifiers({fw::RequiresReplaceIfConfigured()}),
        fw::Attribute::StringSet("tags").Optional(),
        fw::Attribute::StringList("labels").Optional(),
        fw::Attribute::Int64("revision").Computed(),
        fw::Attribute::String("display").Computed(),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureStore(req, resp, &store_);
  }

  void ValidateConfig(const fw::Context&, const fw::ValidateConfigRequest& req,
                      fw::ValidateConfigResponse& resp) override {
    fw::Int32 size;
    resp.diagnostics.append(req.config.GetAttribute(tf::Path::Root("size"), &size));
    // A null or unknown size passes, as there is no number to judge yet. 0 is accepted and -1 is
    // rejected.
    if (size.IsKnown() && size.ValueInt32() < 0) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("size"), "Invalid size",
                                           "size must not be negative, got " + size.ToString());
    }
  }

  void ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req,
                  fw::ModifyPlanResponse& resp) override {
    // A null plan means the thing is being destroyed, so there is nothing to fill in.
    if (req.plan.IsNull()) return;
    ThingModel plan;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (resp.diagnostics.has_error()) return;
    // Create and Update save display just as planned, so it has to be worked out here.
    plan.display = DisplayOf(plan.name);
    // Without prior state the thing is being created and there is no old size to compare.
    if (!req.state.IsNull()) {
      ThingModel state;
      resp.diagnostics.append(req.state.Get(&state));
      if (resp.diagnostics.has_error()) return;
      // Going from 5 to 3 warns; 3 to 3 or 3 to 5 does not, nor does a size that is null or
      // unknown on either side. It is only a warning, so the plan still goes ahead.
      if (state.size.IsKnown() && plan.size.IsKnown() && plan.size.ValueInt32() < state.size.ValueInt32()) {
        resp.diagnostics.add_warning(
            "Size decreasing", "size goes from " + state.size.ToString() + " to " + plan.size.ToString());
      }
    }
    resp.diagnostics.append(resp.plan.Set(plan));
  }

  // Fills in the id and first revision, saves the object, and only then hands the state back.
  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    ThingModel plan;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    plan.id = plan.name;
    plan.revision = fw::Int64::Known(1);
    // Works on a copy, so that resp.state is left as it was when setting or saving fails.
    fw::Data state = resp.state;
    resp.diagnostics.append(state.Set(plan));
    if (resp.diagnostics.has_error()) return;
    // With true, Put refuses an id that is already stored, so a second thing of the same name is
    // an error and not an overwrite.
    if (!Save(state, true, resp.diagnostics)) return;
    ctx.log().Debug("[DEBUG] Create fwtest thing " + plan.id.ToString());
    resp.state = state;
  }

  // Takes nothing but the id from the state, which is why it also completes a freshly imported
  // thing. The other attributes come from the stored JSON, so changes made behind the provider's
  // back show up as drift.
  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    fw::String id;
    resp.diagnostics.append(req.state.GetAttribute(tf::Path::Root("id"), &id));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    auto stored = store_->Get(kThingKind, id.ValueString());
    if (!stored.ok()) {
      resp.diagnostics.add_error("Client Error", "Error reading thing: " + stored.error().to_string());
      return;
    }
    // An object that has gone is not an error: dropping it from state lets the next plan create it
    // again.
    if (!*stored) {
      ctx.log().Debug("[DEBUG] Thing not found");
      resp.state.RemoveResource();
      return;
    }
    auto v = tf::DecodeJson(**stored, resp.state.type());
    if (!v.ok()) {
      resp.diagnostics.add_error("Client Error", "Error reading thing: " + v.error().to_string());
      return;
    }
    resp.state.SetRaw(std::move(*v));
  }

  // Overwrites the stored object with the planned values under the same id.
  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    ThingModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    resp.diagnostics.append(req.state.Get(&state));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    // Counts on from the prior state, not from the stored file: revision 3 in state becomes 4.
    plan.revision = fw::Int64::Known(state.revision.ValueInt64() + 1);
    fw::Data next = resp.state;
    resp.diagnostics.append(next.Set(plan));
    // Save runs only if the copy was filled without errors, and resp.state changes only if Save
    // succeeds.
    if (resp.diagnostics.has_error() || !Save(next, false, resp.diagnostics)) return;
    resp.state = next;
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    fw::String id;
    resp.diagnostics.append(req.state.GetAttribute(tf::Path::Root("id"), &id));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    auto removed = store_->Remove(kThingKind, id.ValueString());
    // Unlike Read, deleting treats a missing object as an error.
    if (!removed.ok() || !*removed) {
      resp.diagnostics.add_error("Client Error",
                                 "Error deleting thing " + id.ToString() + ": " +
                                     (removed.ok() ? "not found" : removed.error().to_string()));
    }
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req,
                   fw::ImportStateResponse& resp) override {
    // Sets just the id from the import; the Read that follows an import supplies the rest.
    fw::ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  }

  std::map<int64_t, fw::StateUpgrader> UpgradeState(const fw::Context&) override {
    // The key is the schema version the saved state was written with, and SchemaV0 gives the shape
    // in which UpgradeFromV0 receives it.
    return {{0, fw::StateUpgrader{SchemaV0(), UpgradeFromV0}}};
  }

 private:
  // Moves text to description and turns the tags list into a set. Values that version 0 did not
  // have get a starting value where the current schema computes one; note, size and labels are
  // left as default constructed.
  static void UpgradeFromV0(const fw::Context&, const fw::UpgradeStateRequest& req,
                            fw::UpgradeStateResponse& resp) {
    ThingModelV0 old;
    resp.diagnostics.append(req.state->Get(&old));
    if (resp.diagnostics.has_error()) return;
    ThingModel now;
    now.id = old.id;
    now.name = old.name;
    now.description = old.text;
    // The same values as the schema defaults for weight and enabled, so a configuration that omits
    // them shows no change after the upgrade. Keep them in step with Schema.
    now.weight = fw::Int64::Known(10);
    now.enabled = fw::Bool::Known(true);
    // Null tags must stay null, since an empty set would differ from a configuration without tags.
    now.tags = old.tags.IsNull() ? fw::Set::Null() : fw::Set::Known(old.tags.Elements());
    now.revision = fw::Int64::Known(1);
    now.display = DisplayOf(old.name);
    resp.diagnostics.append(resp.state.Set(now));
  }

  // Writes the state to the store as JSON, encoded with the same schema type that Read decodes
  // with. Callers check HaveStore first, as store_ is used here without a check, and must have set
  // the id, which is the key.
  bool Save(const fw::Data& state, bool create, tf::Diagnostics& diags) const {
    auto json = tf::EncodeJson(state.Raw(), state.type());
    if (!json.ok()) {
      diags.add_error("Client Error", "Error saving thing: " + json.error().to_string());
      return false;
    }
    fw::String id;
    diags.append(state.GetAttribute(tf::Path::Root("id"), &id));
    auto put = store_->Put(kThingKind, id.ValueString(), *json, create);
    if (!put.ok()) {
      diags.add_error("Client Error", std::string(create ? "Error creating" : "Error updating") +
                                          " thing: " + put.error().to_string());
      return false;
    }
    return true;
  }

  std::shared_ptr<Store> store_;
};

}  // namespace

std::unique_ptr<fw::Resource> NewThingResource() { return std::make_unique<ThingResource>(); }

}  // namespace fwtest
