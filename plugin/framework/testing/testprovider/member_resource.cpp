// fwtest_member: a membership in the shape of the real ones. Either the
// deprecated single "user" or the list "users", never both, at least one.
#include "plugin/framework/plan_modifiers.h"
#include "plugin/framework/testing/testprovider/provider.h"
#include "plugin/value/json_codec.h"

namespace fwtest {

namespace {

constexpr const char* kMemberKind = "member";

// Fields pairs each attribute name with its member for reading and writing whole objects. The
// names have to agree with those in the schema below.
struct MemberModel {
  fw::String id;
  fw::String group;
  fw::String user;
  fw::List users;
  static constexpr auto Fields() {
    using F = fw::Field<MemberModel>;
    return std::array{F{"id", &MemberModel::id}, F{"group", &MemberModel::group},
                      F{"user", &MemberModel::user}, F{"users", &MemberModel::users}};
  }
};

// Configure stores the shared object store, and the operations check for it before use. Create and
// Update go through Write, while Read and Delete need nothing but the id, which is the object's
// key in the store.
class MemberResource final : public fw::Resource, public fw::ResourceWithImportState {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_member";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    // The id is built from group and user, so a change to either replaces the resource. Users is
    // not part of it and can change in place, with the id keeping its state value instead of
    // becoming unknown.
    resp.schema.attributes = {
        fw::Attribute::String("id").Computed().PlanModifiers({fw::UseStateForUnknown()}),
        fw::Attribute::String("group").Required().PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("user")
            .Optional()
            .DeprecationMessage("use users instead")
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::StringList("users").Optional(),
    };
  }

  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override {
    // Together the two checks demand exactly one of the attributes: the first rejects both, the
    // second rejects neither.
    return {fw::Conflicting({"user", "users"}), fw::AtLeastOneOf({"user", "users"})};
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureStore(req, resp, &store_);
  }

  void Create(const fw::Context&, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    MemberModel plan;
    resp.diagnostics.append(req.plan.Get(&plan));
    // The test for errors comes first, so a plan that could not be read does not also report a
    // missing store.
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    // Group "g" with user "u" gives "g/u/u"; group "g" with a users list gives "g/m". Two list
    // memberships of one group would therefore share a key.
    std::string id = plan.group.ValueString() + (plan.user.IsNull() ? "/m" : "/u/" + plan.user.ValueString());
    plan.id = fw::String::Known(id);
    Write(plan, true, resp.state, resp.diagnostics);
  }

  void Read(const fw::Context&, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    fw::String id;
    // Only the id is read, since after an import nothing else is set.
    resp.diagnostics.append(req.state.GetAttribute(tf::Path::Root("id"), &id));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    auto stored = store_->Get(kMemberKind, id.ValueString());
    // A successful lookup without an object means it was deleted elsewhere. Dropping it from the
    // state lets the next plan create it again, whereas a failed lookup must keep the state and
    // report an error.
    if (stored.ok() && !*stored) {
      resp.state.RemoveResource();
      return;
    }
    // Turns a store error into a failed decode result, so that one check below reports both kinds.
    auto v =
        stored.ok() ? tf::DecodeJson(**stored, resp.state.type()) : tf::Result<tf::Value>(stored.error());
    if (!v.ok()) {
      resp.diagnostics.add_error("Client Error", "Error reading membership: " + v.error().to_string());
      return;
    }
    resp.state.SetRaw(std::move(*v));
  }

  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    MemberModel plan;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    // The plan already carries the id from the state, so this writes to the key that Create used.
    Write(plan, false, resp.state, resp.diagnostics);
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    fw::String id;
    resp.diagnostics.append(req.state.GetAttribute(tf::Path::Root("id"), &id));
    if (resp.diagnostics.has_error() || !HaveStore(store_, resp.diagnostics)) return;
    auto removed = store_->Remove(kMemberKind, id.ValueString());
    if (!removed.ok()) resp.diagnostics.add_error("Client Error", removed.error().to_string());
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req,
                   fw::ImportStateResponse& resp) override {
    // Sets nothing but the id; Read then loads the remaining attributes from the store.
    fw::ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  }

 private:
  void Write(const MemberModel& model, bool create, fw::Data& state, tf::Diagnostics& diags) const {
    // Works on a copy and assigns it to `state` only after the store accepted the object. A failed
    // write thus leaves the state as it was passed in.
    fw::Data next = state;
    diags.append(next.Set(model));
    if (diags.has_error()) return;
    auto json = tf::EncodeJson(next.Raw(), next.type());
    auto put = json.ok() ? store_->Put(kMemberKind, model.id.ValueString(), *json, create)
                         : tf::Result<bool>(json.error());
    if (!put.ok()) {
      diags.add_error("Client Error", "Error writing membership: " + put.error().to_string());
      return;
    }
    state = next;
  }

  // Null until Configure has received provider data, which is why each operation that uses it
  // calls HaveStore first.
  std::shared_ptr<Store> store_;
};

}  // namespace

std::unique_ptr<fw::Resource> NewMemberResource() { return std::make_unique<MemberResource>(); }

}  // namespace fwtest
