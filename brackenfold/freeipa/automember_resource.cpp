// freeipa_automemberadd: one automember rule (automember_add,
// automember_show, automember_mod, automember_del). Its conditions belong to
// the condition type.
#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/automember_rule_show.h"
#include "brackenfold/freeipa/automember_types.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/add_if_absent.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

// State and plan data of one rule. Name and Type together pick out the rule in FreeIPA, while Id
// holds the name alone, so a group rule and a hostgroup rule of one name have equal ids.
struct AutomemberResourceModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::String Type;
  fw::List AddAttr;
  fw::List SetAttr;

  // The name and type are the rule's key: the read and the import keep
  // them by hand. FreeIPA does not show the raw attribute edits back.
  static constexpr auto Fields() {
    using M = AutomemberResourceModel;
    using A = freeipa::AutomemberAddOptionalArgs;
    using O = freeipa::AutomemberModOptionalArgs;
    using E = freeipa::Automember;
    using B = Binding<M, A, O, E>;
    // With nullptr as the entity source, RefreshFrom and FillFrom pass over a row, so addattr and
    // setattr keep what the state holds and stay null after an import. Edits of those attributes
    // on the server do not show up through them.
    return std::array{B::Plain("id", &M::Id),
                      B::Plain("name", &M::Name),
                      B::Text("description", &M::Description, &A::Description, &O::Description, &E::Description),
                      B::Plain("type", &M::Type),
                      B::List("addattr", &M::AddAttr, &A::Addattr, &O::Addattr, nullptr),
                      B::List("setattr", &M::SetAttr, &A::Setattr, &O::Setattr, nullptr)};
  }
};

// The grouping types an import tries, in this order.
constexpr std::array<const char*, 2> kRuleTypes{"group", "hostgroup"};

// Carries one rule through its life cycle. Create stores the name as the id; ImportState stores
// only id and type, and the Read that follows fills in the name and description.
class AutomemberResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_automemberadd";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Automember resource";
    // Update can only address an existing rule, not change its key. A different type or name
    // therefore forces replacement, while going from "Web" to "web" is an ordinary update.
    resp.schema.attributes = {
        ResourceIdAttribute(),
        // FreeIPA stores the rule's name lower-cased.
        A::String("name").Required().MarkdownDescription("Automember rule name").PlanModifiers(
            {RequiresReplaceUnlessSameIgnoringCase()}),
        A::String("description").Optional().MarkdownDescription("Automember rule description"),
        A::String("type").Required().MarkdownDescription("Automember rule type").PlanModifiers(
            {fw::RequiresReplace()}),
        A::StringList("addattr").Optional().MarkdownDescription(
            "Add an attribute/value pair. Format is attr=value. The attribute must be part of the schema."),
        A::StringList("setattr").Optional().MarkdownDescription(
            "Set an attribute to a name/value pair. Format is attr=value."),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    AutomemberResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::AutomemberAddArgs args{.Cn = plan.Name.ValueString(), .Type = plan.Type.ValueString()};
    freeipa::AutomemberAddOptionalArgs opt;
    FillAdd(AutomemberResourceModel::Fields(), plan, opt, resp.diagnostics);
    if (opt.Addattr) ctx.log().Debug("[DEBUG] Create freeipa automember rule Addattr " + ListText(plan.AddAttr) + " ");
    // The id must be set before the add is tried, because the failure path below hands this same
    // plan to KeepIfMayHaveRun.
    plan.Id = plan.Name;
    // The lookup uses the same type as the add, so a hostgroup rule called web does not count as
    // present when a group rule web is created.
    freeipa::AutomemberShowArgs show_args{.Cn = args.Cn, .Type = args.Type};
    auto res = freeipa::AddIfAbsent(
        {"Automember rule", args.Cn}, [&] { return client().AutomemberShow(&show_args); },
        [&] { return client().AutomemberAdd(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa automember rule: " + res.status().ToString());
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    ctx.log().Trace("created a automember rule resource");
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    AutomemberResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    // The configuration must give a name, so a null one marks a state that ImportState wrote. Test
    // it before the name is filled from the id below, after which the two cases look alike.
    const bool imported = state.Name.IsNull();
    std::optional<freeipa::Automember> shown =
        ShowAutomemberRule(ctx, client(), state.Id, state.Name, state.Type, resp);
    if (!shown) return;
    const freeipa::Automember& rule = *shown;
    // After an import the name as the user typed it stands, as a configured one would.
    if (imported) state.Name = state.Id;
    RefreshName(state.Name, rule.Cn);
    if (imported) {
      FillFrom(AutomemberResourceModel::Fields(), rule, state, resp.diagnostics);
    } else {
      // kCleared depends on the show having asked for all attributes: a description missing from
      // the reply then means the entry has none. A state holding "web servers" turns null, and the
      // next plan restores the text.
      RefreshFrom(AutomemberResourceModel::Fields(), rule, state, resp.diagnostics, Absent::kCleared);
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    AutomemberResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::AutomemberModArgs args{.Cn = NameOrId(plan.Name, plan.Id), .Type = plan.Type.ValueString()};
    freeipa::AutomemberModOptionalArgs opt;
    // A description removed from the configuration is cleared on the server;
    // a name changed only in case leaves FreeIPA nothing to modify.
    const bool changed = FillModify(AutomemberResourceModel::Fields(), plan, state, opt, resp.diagnostics);
    if (plan.AddAttr != state.AddAttr) {
      ctx.log().Debug("[DEBUG] Create freeipa automember rule Addattr " + ListText(plan.AddAttr) + " ");
    }
    // With nothing to send, as when only the case of the name changed, no request goes out, yet
    // the plan is still stored so the state takes the new spelling. A failed modify returns before
    // that.
    if (changed) {
      auto res = client().AutomemberMod(&args, &opt);
      if (!ModifySucceeded(res.status(),
                           "Error update freeipa automember rule " + args.Cn + ": " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    AutomemberResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Delete freeipa automember rule Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa automember rule Name " + state.Name.ValueString());
    // Cn is a list here, unlike in the other calls, and holds just this name. The type keeps a
    // rule of the other type with the same name out of the deletion.
    freeipa::AutomemberDelArgs args{.Cn = {NameOrId(state.Name, state.Id)}, .Type = state.Type.ValueString()};
    auto res = client().AutomemberDel(&args);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Automember rule " + state.Id.ValueString() + " deletion failed: " +
                        res.status().ToString(),
                    resp.diagnostics);
  }

  // The id is the rule's name alone; the type is whichever kind of rule
  // holds that name.
  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    if (!ClientReady(resp.diagnostics)) return;
    std::vector<std::string> found;
    // Both types are tried even after a hit, since a name can exist under each. Not found moves on
    // to the next type; any other failure ends the import, because it could hide a second match.
    for (const char* type : kRuleTypes) {
      freeipa::AutomemberShowArgs args{.Cn = req.id, .Type = type};
      auto res = client().AutomemberShow(&args);
      if (res.ok()) {
        found.push_back(type);
      } else if (!IsNotFound(res.status())) {
        AddClientError(resp.diagnostics, "Error importing freeipa automember rule " + req.id + ": " +
                                             res.status().ToString());
        return;
      }
    }
    // Exactly one hit settles the type; none or two stop the import with nothing written to the
    // state.
    if (found.size() != 1) {
      AddClientError(resp.diagnostics,
                     found.empty()
                         ? "Error importing freeipa automember rule: no group or hostgroup automember rule named " +
                               req.id
                         : "Error importing freeipa automember rule: automember rule " + req.id +
                               " exists as a group rule and as a hostgroup rule");
      return;
    }
    // Name stays null here, which is how Read recognises an import.
    resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root("id"), fw::String::Known(req.id)));
    resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root("type"), fw::String::Known(found.front())));
  }

 private:
  // Joins the values for the debug log: a=1 and b=2 become "[a=1 b=2]", and an empty list gives
  // "[]".
  static std::string ListText(const fw::List& list) {
    std::string out = "[";
    for (const std::string& s : list.ValueStrings()) out += (out.size() > 1 ? " " : "") + s;
    return out + "]";
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewAutomemberResource() { return std::make_unique<AutomemberResource>(); }

}  // namespace brackenfold
