// freeipa_group: one user group by its name.
#include <string_view>

#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "freeipa/member_names.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/unsettled.h"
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

constexpr const char* kNonPosixReplaces =
    "If the configured value asks for another kind of group, Terraform will destroy and recreate the resource.";

bool HasObjectClass(const freeipa::Group& group, std::string_view wanted) {
  if (!group.Objectclass) return false;
  for (std::string_view oc : *group.Objectclass) {
    if (freeipa::SameIgnoringCase(oc, wanted)) return true;
  }
  return false;
}

// Whether the planned "nonposix" asks for another kind of group than the
// state's. A null in the plan no longer manages the kind; a null in state
// is what FreeIPA makes unasked, a POSIX group; FreeIPA ignores the flag
// for an external group, which is never POSIX.
bool AsksOtherKind(const GroupModel& plan, const GroupModel& state) {
  if (plan.NonPosix.IsNull() || state.External.IsTrue()) return false;
  if (!plan.NonPosix.IsKnown()) return true;
  return plan.NonPosix.ValueBool() != state.NonPosix.IsTrue();
}

void NonPosixReplaces(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  GroupModel plan, state;
  resp.diagnostics.append(req.plan.Get(&plan));
  resp.diagnostics.append(req.state.Get(&state));
  if (!resp.diagnostics.has_error()) resp.requires_replace = AsksOtherKind(plan, state);
}

// FreeIPA turns a group external once and refuses to ask again.
bool TurnsExternal(const GroupModel& plan, const GroupModel& state) {
  return plan.External.IsTrue() && !state.External.IsTrue();
}

class Group final : public ProviderResource {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_group";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.attributes = {
        fw::Attribute::String("cn").Required().PlanModifiers({ReplacedUnlessSameName(freeipa::SameIgnoringCase)}),
        fw::Attribute::String("description").Optional(),
        // FreeIPA numbers a POSIX group the add gave none and cannot take
        // the number away: the state holds the server's, so a plan that
        // changes it shows the number it replaces, and one left out keeps it.
        fw::Attribute::Int64("gidnumber").Optional().Computed().PlanModifiers({fw::UseStateForUnknown()}),
        fw::Attribute::Bool("nonposix").Optional().Description("Create as a non-POSIX group").PlanModifiers(
            {fw::RequiresReplaceIf(NonPosixReplaces, kNonPosixReplaces, kNonPosixReplaces)}),
        fw::Attribute::Bool("external").Optional().Description(
            "Allow adding external non-IPA members from trusted domains"),
    };
  }

  // FreeIPA cannot make an external group non-external again: saying so
  // in the plan keeps the group, its members and its rule memberships.
  void ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) override {
    if (req.state.IsNull() || req.plan.IsNull()) return;
    GroupModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;
    const bool replaced = !freeipa::SameIgnoringCase(plan.Name.ValueString(), state.Name.ValueString());
    if (state.External.IsTrue() && plan.External.IsKnown() && !plan.External.ValueBool() && !replaced) {
      resp.diagnostics.add_attribute_error(
          tf::Path::Root("external"), "Cannot turn an external group back",
          "FreeIPA cannot make the external group \"" + state.Name.ValueString() +
              "\" non-external. Set \"external\" to true, or remove it to stop managing it.");
    }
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
    freeipa::GroupShowArgs show_args{.Cn = args.Cn};
    freeipa::GroupShowOptionalArgs show_opt{.NoMembers = true};
    auto res = CallCommand(ctx, provider, &args, &opt, [&](const freeipa::Client& c) {
      return freeipa::AddIfAbsent(
          {"group", args.Cn}, [&] { return c.GroupShow(&show_args, &show_opt); },
          [&] { return c.GroupAdd(&args, &opt); });
    });
    if (!res.ok()) {
      AddFailure(resp.diagnostics, "Failed to create Group", res.status());
      return KeepIfMayHaveRun(res.status(), plan, resp);
    }
    plan.GID = res->Result.Gidnumber ? fw::Int64::Known(*res->Result.Gidnumber) : fw::Int64::Null();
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
    const freeipa::Group& group = res->Result;
    const bool imported = fw::IsImported(req.private_state);
    state.Description = Refreshed(state.Description, group.Description,
                                  imported || Unsettled(req.private_state, "description"));
    state.GID = group.Gidnumber ? fw::Int64::Known(*group.Gidnumber) : fw::Int64::Null();
    // The kind, from the object classes. An external group is never POSIX
    // whatever "nonposix" said, so the state's value stays.
    const bool external = HasObjectClass(group, "ipaexternalgroup");
    state.External = Unsettled(req.private_state, "external") ? fw::Bool::Known(external)
                                                               : Refreshed(state.External, external);
    if (!external) state.NonPosix = Refreshed(state.NonPosix, !HasObjectClass(group, "posixgroup"));
    if (imported) {
      // What FreeIPA gives a group the add said nothing about stays null,
      // as a configuration that never named it left it: a POSIX group, not
      // external.
      if (!state.External.IsTrue()) state.External = fw::Bool::Null();
      if (!state.NonPosix.IsTrue()) state.NonPosix = fw::Bool::Null();
    }
    resp.diagnostics.append(EndUnsettled(resp.private_state));
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    GroupModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;

    // "cn" and a "nonposix" of another kind replace the group; "nonposix" is
    // never sent. A dropped gidnumber stays (FreeIPA cannot take a group's
    // number away), and so does a dropped "external".
    const bool changed = !SameStoredText(plan.Description, state.Description) ||
                         (plan.GID != state.GID && plan.GID.IsKnown()) || TurnsExternal(plan, state);
    if (changed) {
      freeipa::GroupModArgs args{.Cn = plan.Name.ValueString()};
      freeipa::GroupModOptionalArgs opt{
          .Description = OrCleared(plan.Description, state.Description),
          // The state holds the server's number: only a new one goes.
          .Gidnumber = plan.GID != state.GID ? IfSet(plan.GID) : std::nullopt,
          .All = true,
      };
      if (TurnsExternal(plan, state)) opt.External = true;
      auto res = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.GroupMod(&args, &opt); });
      // A plan that repeats what FreeIPA holds (a value configured after an
      // import, or set back outside Terraform) asks for no change at all;
      // FreeIPA's refusal of an empty change is that success.
      if (!res.ok() && !HasErrorCode(res.status(), kEmptyModlistCode)) {
        AddFailure(resp.diagnostics, "Failed to update group", res.status());
        if (freeipa::MayHaveRun(res.status())) {
          SettleAfterLostReply(ctx, *this, req, {"description", "gidnumber", "external"}, resp);
        }
        return;
      }
    }
    resp.diagnostics.append(EndUnsettled(resp.private_state));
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

  // The kind is held as known values, so the refresh that follows reads it
  // from the server: a configuration that names it plans no replacement.
  // That refresh takes the description too (the import mark).
  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    if (!ImportIdGiven(req, "the group's name, such as \"editors\"", resp.diagnostics)) return;
    fw::ImportStatePassthroughID(tf::Path::Root("cn"), req, resp);
    if (resp.diagnostics.has_error() || resp.state.IsNull()) return;
    resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root("nonposix"), fw::Bool::Known(false)));
    resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root("external"), fw::Bool::Known(false)));
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewGroup(Provider& provider) { return std::make_unique<Group>(provider); }

}  // namespace quillmoss
