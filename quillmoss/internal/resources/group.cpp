// freeipa_group: one user group by its name.
#include "freeipa/client.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/resources.h"

namespace quillmoss {

namespace {

struct GroupModel {
  fw::String Name;
  fw::String Description;
  fw::Int64 GID;
  fw::Bool NonPosix;
  fw::Bool External;

  static constexpr auto Fields() {
    using F = fw::Field<GroupModel>;
    return std::array{F{"cn", &GroupModel::Name}, F{"description", &GroupModel::Description},
                      F{"gidnumber", &GroupModel::GID}, F{"nonposix", &GroupModel::NonPosix},
                      F{"external", &GroupModel::External}};
  }
};

class Group final : public ProviderResource {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_group";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.attributes = {
        fw::Attribute::String("cn").Required().PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("description").Optional(),
        fw::Attribute::Int64("gidnumber").Optional(),
        fw::Attribute::Bool("nonposix").Optional().Description("Create as a non-POSIX group").PlanModifiers(
            {fw::RequiresReplace()}),
        fw::Attribute::Bool("external").Optional().Description(
            "Allow adding external non-IPA members from trusted domains"),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    GroupModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::GroupAddArgs args{.Cn = plan.Name.ValueString()};
    freeipa::GroupAddOptionalArgs opt{
        .Description = IfSet(plan.Description),
        .Gidnumber = IfSet(plan.GID),
        .Nonposix = IfSet(plan.NonPosix),
        .External = IfSet(plan.External),
        .All = true,
    };
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.GroupAdd(&args, &opt); });
    if (!res.ok()) return AddFailure(resp.diagnostics, "Failed to create Group", res.status());
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    GroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::GroupShowArgs args{.Cn = state.Name.ValueString()};
    freeipa::GroupShowOptionalArgs opt{.All = true};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.GroupShow(&args, &opt); });
    if (!res.ok()) {
      if (HasErrorCode(res.status(), kNotFoundCode)) return resp.state.RemoveResource();
      return AddFailure(resp.diagnostics, "Failed to read Group", res.status());
    }
    const auto& gid = res->Result.Gidnumber;
    state.GID = gid ? fw::Int64::Known(*gid) : fw::Int64::Null();
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    GroupModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;

    // "cn" and "nonposix" replace the group, so they never reach here changed.
    const bool changed =
        plan.GID != state.GID || plan.Description != state.Description || plan.External != state.External;
    if (changed) {
      freeipa::GroupModArgs args{.Cn = plan.Name.ValueString()};
      // A dropped gidnumber stays: FreeIPA cannot take a group's number away.
      freeipa::GroupModOptionalArgs opt{
          .Description = OrCleared(plan.Description, state.Description),
          .Gidnumber = IfSet(plan.GID),
          .External = IfSet(plan.External),
          .All = true,
      };
      auto res = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.GroupMod(&args, &opt); });
      // Unconfigured attributes are not sent, so a plan that only drops a
      // value the server assigned (gidnumber after a refresh) asks for no
      // change at all; FreeIPA's refusal of an empty change is that success.
      if (!res.ok() && !HasErrorCode(res.status(), kEmptyModlistCode)) {
        return AddFailure(resp.diagnostics, "Failed to update group", res.status());
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    GroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::GroupDelArgs args{.Cn = {state.Name.ValueString()}};
    auto res = CallCommand(ctx, provider, &args,
                           static_cast<const freeipa::GroupDelOptionalArgs*>(nullptr),
                           [&](const freeipa::Client& c) { return c.GroupDel(&args, nullptr); });
    if (!res.ok() && !HasErrorCode(res.status(), kNotFoundCode)) {
      AddFailure(resp.diagnostics, "Failed to delete group", res.status());
    }
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    fw::ImportStatePassthroughID(tf::Path::Root("cn"), req, resp);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewGroup(Provider& provider) { return std::make_unique<Group>(provider); }

}  // namespace quillmoss
