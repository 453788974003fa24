// freeipa_hostgroup: one FreeIPA host group (hostgroup_add, hostgroup_show,
// hostgroup_mod, hostgroup_del). Its members belong to the membership type.
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/hostgroup_model.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/client_resource.h"
#include "freeipa/add_if_absent.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

// The id is the name as configured at create or typed at import, and no server attribute refreshes
// it. Read looks the group up by the id, the one key that is there right after an import; Update
// goes by the planned name and Delete by the held one.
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
        A::String("name").Required().MarkdownDescription("Hostgroup name").PlanModifiers(
            {RequiresReplaceUnlessSameIgnoringCase()}),
        A::String("description").Optional().MarkdownDescription("Hostgroup Description"),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    HostGroupModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::HostgroupAddArgs args{.Cn = plan.Name.ValueString()};
    freeipa::HostgroupAddOptionalArgs opt;
    FillAdd(HostGroupModel::Fields(), plan, opt, resp.diagnostics);
    ctx.log().Trace("created a host group resource");
    // Set before the command runs, because both ways out below are handed the plan, and a computed
    // id has to be known by then.
    plan.Id = fw::String::Known(plan.Name.ValueString());
    freeipa::HostgroupShowArgs show_args{.Cn = args.Cn};
    // The show only tells whether the group exists, so the server is spared gathering its members.
    freeipa::HostgroupShowOptionalArgs show_opt{.NoMembers = true};
    // An existing group is refused, not taken over: creating "web" twice ends in DuplicateEntry
    // (4002). The callbacks borrow the arguments above by reference.
    auto res = freeipa::AddIfAbsent(
        {"host group", args.Cn}, [&] { return client().HostgroupShow(&show_args, &show_opt); },
        [&] { return client().HostgroupAdd(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa host group: " + res.status().ToString());
      // The status goes along since an unclear failure may have left a group behind, while a plain
      // refusal such as a duplicate stores nothing.
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    HostGroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    const std::string id = state.Id.ValueString();
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + id);
    freeipa::HostgroupShowArgs args{.Cn = id};
    freeipa::HostgroupShowOptionalArgs opt{.All = true};
    auto res = client().HostgroupShow(&args, &opt);
    if (!res.ok()) {
      // Asked before the general error: a group that is gone leaves the state without a
      // diagnostic, so the next plan creates it again. A failure such as HTTP 503 keeps the state
      // as it was.
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] Hostgroup " + id + " not found");
        resp.state.RemoveResource();
        return;
      }
      ctx.log().Debug("[DEBUG] Read freeipa hostgroup <nil>");
      AddClientError(resp.diagnostics, "Error reading freeipa hostgroup " + id + ": " + res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(*res));
    const freeipa::Hostgroup& group = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup " + LogText(group));

    // Right after an import the state holds no name.
    // Right after an import only "id" is set; the mark tells that read from later ones.
    const bool first_after_import = fw::IsImported(req.private_state) && state.Name.IsNull();
    // With the flag set, name and description come from the server: an import of "WEBSERVERS"
    // reads the name "webservers". Later reads keep a held "WebServers" against the server's
    // "webservers".
    ReadInto(HostGroupModel::Fields(), group, state, first_after_import, resp.diagnostics);
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup Cn " + group.Cn);
    if (group.Description && !state.Description.IsNull()) {
      ctx.log().Debug("[DEBUG] Read freeipa hostgroup Description " + *group.Description);
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    HostGroupModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    // Differs from the held name in case at most, since the schema turns other changes of the name
    // into a replacement.
    freeipa::HostgroupModArgs args{.Cn = plan.Name.ValueString()};
    freeipa::HostgroupModOptionalArgs opt;
    // A description that went from "new" to null is sent as an empty string, which clears it on
    // the server.
    FillModify(HostGroupModel::Fields(), plan, state, opt, resp.diagnostics);
    // A name respelled in case leaves nothing to send.
    if (CarriesChange(HostGroupModel::Fields(), opt)) {
      auto res = client().HostgroupMod(&args, &opt);
      // EmptyModlist passes with a warning and the plan is still stored. On other failures the
      // return skips that, so the old state stays and the next plan shows the change again.
      if (!ModifySucceeded(res.status(), "Error update freeipa group " + args.Cn + ": " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    HostGroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Delete freeipa hostgroup Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa hostgroup Name " + state.Name.ValueString());
    // An imported group that was never read has only its id, which then stands in for the name.
    freeipa::HostgroupDelArgs args{.Cn = {state.Name.IsNull() ? state.Id.ValueString() : state.Name.ValueString()}};
    auto res = client().HostgroupDel(&args);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Hostgroup " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewHostGroupResource() { return std::make_unique<HostGroupResource>(); }

}  // namespace brackenfold
