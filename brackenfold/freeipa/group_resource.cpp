// freeipa_group: one user group (group_add, group_show, group_mod, group_del).
#include "brackenfold/freeipa/group_model.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/client_resource.h"
#include "freeipa/add_if_absent.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

// The kind of a group is fixed when it is created: leaving "nonposix" or
// "external" out of the configuration later keeps what the group is,
// instead of planning the default and recording a kind the group lacks.
class KeepKindWhileUnconfigured final : public fw::PlanModifier {
 public:
  std::string Description() const override {
    return "Once the group exists, leaving this attribute out of the configuration keeps its value.";
  }
  std::string MarkdownDescription() const override { return Description(); }
  void PlanModify(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) const override {
    if (req.plan.IsNull() || req.state_value.is_null() || !req.config_value.is_null()) return;
    resp.plan_value = req.state_value;
  }
};

class UserGroupResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_group";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA User Group resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        fw::Attribute::String("name").Required().MarkdownDescription("Group name").PlanModifiers(
            {RequiresReplaceUnlessSameIgnoringCase()}),
        fw::Attribute::String("description").Optional().MarkdownDescription("Group Description"),
        // FreeIPA assigns a POSIX group's GID when left out and cannot clear
        // it: the state holds the server's, so a plan that changes it shows
        // the number it replaces, and one left out keeps it.
        fw::Attribute::Int64("gid_number")
            .Optional()
            .Computed()
            .MarkdownDescription("GID (use this option to set it manually)")
            .PlanModifiers({fw::UseStateForUnknown()}),
        fw::Attribute::Bool("nonposix")
            .Optional()
            .Computed()
            .Default(fw::StaticBool(false))
            .MarkdownDescription("Create as a non-POSIX group")
            .PlanModifiers({fw::UseStateForUnknown(), std::make_shared<KeepKindWhileUnconfigured>(),
                            fw::RequiresReplaceIfConfigured()}),
        fw::Attribute::Bool("external")
            .Optional()
            .Computed()
            .Default(fw::StaticBool(false))
            .MarkdownDescription("Allow adding external non-IPA members from trusted domains")
            .PlanModifiers({fw::UseStateForUnknown(), std::make_shared<KeepKindWhileUnconfigured>(),
                            fw::RequiresReplaceIfConfigured()}),
        fw::Attribute::StringList("addattr").Optional().MarkdownDescription(
            "Add an attribute/value pair. Format is attr=value. The attribute must be part of the schema."),
        fw::Attribute::StringList("setattr").Optional().MarkdownDescription(
            "Set an attribute to a name/value pair. Format is attr=value."),
    };
  }

  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override {
    return {fw::Conflicting({"gid_number", "nonposix"}), fw::Conflicting({"gid_number", "external"}),
            fw::Conflicting({"external", "nonposix"})};
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    UserGroupModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::GroupAddArgs args{.Cn = plan.Name.ValueString()};
    freeipa::GroupAddOptionalArgs opt;
    FillAdd(UserGroupModel::Fields(), plan, opt, resp.diagnostics);
    if (opt.Gidnumber) {
      ctx.log().Debug("[DEBUG] Create freeipa group returned " + plan.GidNumber.ToString() + " ");
    }
    if (opt.Addattr) ctx.log().Debug("[DEBUG] Create freeipa group Addattr " + plan.AddAttr.ToString() + " ");

    plan.Id = fw::String::Known(plan.Name.ValueString());
    freeipa::GroupShowArgs show_args{.Cn = args.Cn};
    freeipa::GroupShowOptionalArgs show_opt{.NoMembers = true};
    auto res = freeipa::AddIfAbsent(
        {"group", args.Cn}, [&] { return client().GroupShow(&show_args, &show_opt); },
        [&] { return client().GroupAdd(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa user group: " + res.status().ToString());
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    ctx.log().Debug("[DEBUG] Create freeipa group returned " + LogText(res->Result) + " ");
    // A GID left out is the one FreeIPA assigned (a non-POSIX or external
    // group has none).
    if (!plan.GidNumber.IsNull()) {
      plan.GidNumber = res->Result.Gidnumber ? fw::Int64::Known(*res->Result.Gidnumber) : fw::Int64::Null();
    }
    ctx.log().Trace("created a user group resource");
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    UserGroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    const std::string& id = state.Id.ValueString();
    ctx.log().Debug("[DEBUG] Read freeipa group " + id);
    freeipa::GroupShowArgs args{.Cn = id};
    freeipa::GroupShowOptionalArgs opt{.All = true};
    auto res = client().GroupShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] Group " + id + " not found");
        resp.state.RemoveResource();
        return;
      }
      ctx.log().Debug("[DEBUG] Read freeipa group <nil>");
      AddClientError(resp.diagnostics, "Error reading freeipa group " + id + ": " + res.status().ToString());
      return;
    }
    const freeipa::GroupShowResult& result = *res;
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(&result));
    const freeipa::Group& group = result.Result;
    ctx.log().Debug("[DEBUG] Read freeipa group " + LogText(group));
    // Right after an import the kind of group is unknown to the state; it
    // forces replacement when configured, so it comes from the server.
    if (state.NonPosix.IsNull() || state.External.IsNull()) {
      auto external = IsExternal(group.Cn);
      if (!external.ok()) {
        AddClientError(resp.diagnostics, "Error reading freeipa group " + id + ": " + external.status().ToString());
        return;
      }
      state.External = fw::Bool::Known(*external);
      state.NonPosix = fw::Bool::Known(!*external && !group.Gidnumber);
    }
    // Right after an import the state holds no name.
    // Right after an import only "id" is set; the mark tells that read from later ones.
    const bool first_after_import = fw::IsImported(req.private_state) && state.Name.IsNull();
    ReadInto(UserGroupModel::Fields(), group, state, first_after_import, resp.diagnostics);
    ctx.log().Debug("[DEBUG] Read freeipa group Cn " + group.Cn);
    if (group.Description && !state.Description.IsNull()) {
      ctx.log().Debug("[DEBUG] Read freeipa group Description " + *group.Description);
    }
    ctx.log().Debug("[DEBUG] Read freeipa group GID " + std::to_string(state.GidNumber.ValueInt64()));
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    UserGroupModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::GroupModArgs args{.Cn = plan.Name.ValueString()};
    freeipa::GroupModOptionalArgs opt;
    FillModify(UserGroupModel::Fields(), plan, state, opt, resp.diagnostics);
    if (opt.Addattr) ctx.log().Debug("[DEBUG] Update freeipa group Addattr " + plan.AddAttr.ToString());

    // A removed GID or a name respelled in case leaves nothing to send.
    if (CarriesChange(UserGroupModel::Fields(), opt)) {
      auto res = client().GroupMod(&args, &opt);
      if (!ModifySucceeded(res.status(),
                           "Error update freeipa group " + plan.Name.ValueString() + ": " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    UserGroupModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    ctx.log().Debug("[DEBUG] Delete freeipa group Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa group Name " + state.Name.ValueString());
    freeipa::GroupDelArgs args{.Cn = {state.Name.IsNull() ? state.Id.ValueString() : state.Name.ValueString()}};
    auto res = client().GroupDel(&args);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Group " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }

 private:
  // Whether the group is external: the show does not say, a filtered find does.
  freeipa::Result<bool> IsExternal(const std::string& name) const {
    freeipa::GroupFindArgs args;
    freeipa::GroupFindOptionalArgs opt{.Cn = name, .External = true};
    auto res = client().GroupFind("", &args, &opt);
    if (!res.ok()) return res.status();
    return res->Count > 0;
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewUserGroupResource() { return std::make_unique<UserGroupResource>(); }

}  // namespace brackenfold
