/*
 * Implements the one resource behind sudo commands and sudo command groups. Each operation loads a
 * model from the plan or the state, calls the kind's function for it and, except on a delete,
 * writes the model back to state. The model's table of fields drives the conversion between
 * attributes, request arguments and the reply, while the name and the id are set by hand in the
 * operations.
 */
#include "brackenfold/freeipa/sudo_cmd_kind.h"

#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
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

struct SudoCmdModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;

  // The name is the object's key: the read keeps it by hand.
  static constexpr auto Fields() {
    using M = SudoCmdModel;
    using B = Binding<M, SudoCmdArgs, SudoCmdArgs, SudoCmdShown>;
    // The plain rows give only an attribute and its field, with no member of a request or a reply,
    // so the table's fills leave id and name to the operations. The description is bound to all
    // three records: add, modify and show.
    return std::array{B::Plain("id", &M::Id), B::Plain("name", &M::Name),
                      B::Text("description", &M::Description, &SudoCmdArgs::description,
                              &SudoCmdArgs::description, &SudoCmdShown::description)};
  }

  std::string Text() const {
    // A null is written out so that the log tells it from an empty text, as in "{/bin/ls /bin/ls
    // <null>}".
    auto show = [](const fw::String& s) { return s.IsNull() ? std::string("<null>") : s.ValueString(); };
    return "{" + show(Id) + " " + show(Name) + " " + show(Description) + "}";
  }
};

class SudoCmdKindResource final : public ClientResource {
 public:
  explicit SudoCmdKindResource(const SudoCmdKind& kind) : kind_(kind) {}

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + kind_.suffix;
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = kind_.resource_text;
    // The modify arguments carry no new name, so a changed name has to replace the object. For a
    // kind stored in lower case, a change of capitals alone is exempt.
    resp.schema.attributes = {
        ResourceIdAttribute(),
        A::String("name").Required().MarkdownDescription(kind_.name_text).PlanModifiers(
            {kind_.lower_cased_name ? RequiresReplaceUnlessSameIgnoringCase() : fw::RequiresReplace()}),
        A::String("description").Optional().MarkdownDescription(kind_.description_text),
    };
  }

  void Create(const fw::Context&, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    SudoCmdModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    SudoCmdArgs args;
    FillAdd(SudoCmdModel::Fields(), plan, args, resp.diagnostics);
    // Set before the add, since the failure path below hands on this same plan. The id is the name
    // as configured, whatever spelling the server stores.
    plan.Id = plan.Name;
    const std::string name = plan.Name.ValueString();
    freeipa::Status s = freeipa::AddIfAbsent(
        {kind_.object, name}, [&] { return kind_.show(client(), name); }, [&] { return kind_.add(client(), name, args); });
    if (!s.ok()) {
      AddClientError(resp.diagnostics, Text("Error creating freeipa ", ": ") + s.ToString());
      KeepIfMayHaveRun(s, plan, resp);
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    SudoCmdModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    // After an import only "id" names the object.
    const bool imported = state.Name.IsNull();
    auto shown = kind_.show(client(), NameOrId(state.Name, state.Id));
    if (!shown.ok()) {
      // An object gone from the server is no error: dropping it from state lets the next plan
      // create it again. Other failures leave the state alone and are reported.
      if (IsNotFound(shown.status())) {
        ctx.log().Debug(std::string("[DEBUG] ") + kind_.Object + " not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, Text("Error reading freeipa ", ": ") + shown.status().ToString());
      return;
    }
    ctx.log().Debug(Text("[DEBUG] Read freeipa ", " ") + shown->entity_text);
    // After an import the name as the user typed it stands, as a configured one would.
    if (imported) state.Name = state.Id;
    // The name must be filled in before this call. With a null name it would take the server's,
    // and an import of "Ops" answered with "ops" would lose the capitals the user typed.
    RefreshName(state.Name, shown->name);
    // After an import the description is still null, and the refresh rule would keep it so; the
    // reply is therefore taken as it is.
    if (imported) {
      FillFrom(SudoCmdModel::Fields(), *shown, state, resp.diagnostics);
    } else {
      RefreshFrom(SudoCmdModel::Fields(), *shown, state, resp.diagnostics, Absent::kCleared);
    }
    // Comes after the name is settled, so that an id made here matches the name in state.
    if (state.Id.IsNull()) state.Id = state.Name;
    ctx.log().Debug(Text("[DEBUG] Read freeipa ", " ") + shown->name);
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    SudoCmdModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    ctx.log().Debug(Text("[DEBUG] Update freeipa ", " ") + plan.Name.ValueString() + " from plan = " + plan.Text());
    // A description removed from the configuration is cleared on the server.
    SudoCmdArgs args;
    // A name changed only in case leaves FreeIPA nothing to modify.
    if (FillModify(SudoCmdModel::Fields(), plan, state, args, resp.diagnostics)) {
      // The plan's name can address the object because it differs from the state's in case at
      // most: any other change of name replaces the object instead of updating it.
      freeipa::Status s = kind_.mod(client(), plan.Name.ValueString(), args);
      // Returning here keeps the planned values from being written as state when the modify did
      // not go through.
      if (!ModifySucceeded(s, Text("Error updating freeipa ", ": ") + s.ToString(), resp.diagnostics)) return;
    }
    // A name changed only in case keeps the id the plan holds.
    if (!plan.Id.IsKnown()) plan.Id = plan.Name;
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    SudoCmdModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    ctx.log().Debug(Text("[DEBUG] Delete freeipa ", " Id ") + state.Id.ValueString());
    ctx.log().Debug(Text("[DEBUG] Delete freeipa ", " Name ") + state.Name.ValueString());
    freeipa::Status s = kind_.del(client(), NameOrId(state.Name, state.Id));
    // The result is not looked at, as nothing follows; a failure shows only in the diagnostics.
    DeleteSucceeded(s,
                    std::string("[DEBUG] ") + kind_.Object + " " + state.Id.ValueString() +
                        " deletion failed: " + s.ToString(),
                    resp.diagnostics);
  }

 private:
  // `before`, the object's word, `after`: "Error creating freeipa sudo command: ".
  std::string Text(const char* before, const char* after) const { return before + std::string(kind_.object) + after; }

  // Neither owned nor copied: the kind must outlive each resource made from it, so a temporary
  // must not be passed to NewSudoCmdKindResource.
  const SudoCmdKind& kind_;
};

}  // namespace

std::unique_ptr<fw::Resource> NewSudoCmdKindResource(const SudoCmdKind& kind) {
  return std::make_unique<SudoCmdKindResource>(kind);
}

}  // namespace brackenfold
