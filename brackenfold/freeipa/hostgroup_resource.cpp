// freeipa_hostgroup: one FreeIPA host group (hostgroup_add, hostgroup_show,
// hostgroup_mod, hostgroup_del). Its members belong to the membership type.
#include <array>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/refresh.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct HostGroupResourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;

  static constexpr auto Fields() {
    using F = fw::Field<HostGroupResourceModel>;
    using M = HostGroupResourceModel;
    return std::array{F{"id", &M::Id}, F{"name", &M::Name}, F{"description", &M::Description}};
  }
};

class HostGroupResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_hostgroup";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Hostgroup resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Hostgroup name").PlanModifiers({fw::RequiresReplace()}),
        A::String("description").Optional().MarkdownDescription("Hostgroup Description"),
    };
  }


  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    HostGroupResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::HostgroupAddArgs args{.Cn = plan.Name.ValueString()};
    freeipa::HostgroupAddOptionalArgs opt;
    if (plan.Description.IsKnown()) opt.Description = plan.Description.ValueString();
    ctx.log().Trace("created a host group resource");
    plan.Id = fw::String::Known(plan.Name.ValueString());
    auto res = client().HostgroupAdd(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa host group: " + res.status().ToString());
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    HostGroupResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    const std::string id = state.Id.ValueString();
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + id);
    freeipa::HostgroupShowArgs args{.Cn = id};
    freeipa::HostgroupShowOptionalArgs opt{.All = true};
    auto res = client().HostgroupShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] Hostgroup " + id + " not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, "[DEBUG] Hostgroup " + id + " not found: " + res.status().ToString());
      ctx.log().Debug("[DEBUG] Read freeipa hostgroup <nil>");
      AddClientError(resp.diagnostics, "Error reading freeipa hostgroup " + state.Name.ValueString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(*res));
    const freeipa::Hostgroup& group = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(group));

    RefreshName(state.Name, group.Cn);
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup Cn " + group.Cn);
    if (group.Description && !state.Description.IsNull()) {
      state.Description = fw::String::Known(*group.Description);
      ctx.log().Debug("[DEBUG] Read freeipa hostgroup Description " + *group.Description);
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    HostGroupResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::HostgroupModArgs args{.Cn = plan.Name.ValueString()};
    freeipa::HostgroupModOptionalArgs opt;
    // A description removed from the configuration is cleared on the server:
    // the refresh rule would hide the old one for ever.
    if (plan.Description != state.Description) opt.Description = TextModArg(plan.Description);
    auto res = client().HostgroupMod(&args, &opt);
    if (!ModifySucceeded(res.status(),
                         "Error update freeipa group " + args.Cn + ": " + res.status().ToString(),
                         resp.diagnostics)) {
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    HostGroupResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Delete freeipa hostgroup Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa hostgroup Name " + state.Name.ValueString());
    freeipa::HostgroupDelArgs args{.Cn = {state.Name.IsNull() ? state.Id.ValueString() : state.Name.ValueString()}};
    auto res = client().HostgroupDel(&args);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Hostgroup " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }


 private:
};

}  // namespace

std::unique_ptr<fw::Resource> NewHostGroupResource() { return std::make_unique<HostGroupResource>(); }

}  // namespace brackenfold
