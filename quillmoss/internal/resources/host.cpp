// freeipa_host: one FreeIPA host by its fully qualified name, with its
// enrolment password and the hosts allowed to manage it.
#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "freeipa/enrolled_host.h"
#include "freeipa/member_names.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/host_managed_by.h"
#include "quillmoss/internal/resources/host_model.h"
#include "quillmoss/internal/resources/host_plan.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/unsettled.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/internal/resources/set_texts.h"

namespace quillmoss {

namespace {

fw::String TextOrNull(const std::optional<std::string>& text) {
  return text ? fw::String::Known(*text) : fw::String::Null();
}

// FreeIPA keys a host by its name in lower case without a final dot.
bool SameHostName(std::string_view a, std::string_view b) {
  return freeipa::HostNameKey(a) == freeipa::HostNameKey(b);
}

fw::Schema HostSchemaV0() {
  using A = fw::Attribute;
  fw::Schema schema;
  schema.attributes = {A::String("id"),           A::String("fqdn"),           A::String("description"),
                       A::Bool("random"),         A::String("userpassword"),   A::String("randompassword"),
                       A::Bool("force")};
  return schema;
}

void UpgradeFromV0(const fw::Context&, const fw::UpgradeStateRequest& req, fw::UpgradeStateResponse& resp) {
  if (req.state == nullptr) return;
  HostModelV0 old;
  resp.diagnostics.append(req.state->Get(&old));
  if (resp.diagnostics.has_error()) return;
  // Version 0 knew no managed-by hosts: the next read fills them.
  HostModel host{.Fqdn = old.Fqdn,
                 .Description = old.Description,
                 .Random = old.Random,
                 .UserPassword = old.UserPassword,
                 .RandomPassword = old.RandomPassword,
                 .ManagedByHosts = fw::Set::Null(),
                 .Force = old.Force};
  resp.diagnostics.append(resp.state.Set(host));
}

class Host final : public ProviderResource, public fw::ResourceWithUpgradeState {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_host";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.version = 1;
    resp.schema.attributes = {
        A::String("fqdn").Required().PlanModifiers({ReplacedUnlessSameName(SameHostName)}),
        A::String("description").Optional(),
        A::Bool("random").Optional(),
        A::String("userpassword").Optional().Sensitive(),
        A::String("randompassword").Computed().Sensitive(),
        A::StringSet("managedby_hosts").Optional().Computed(),
        A::Bool("force").Optional(),
    };
  }

  void ValidateConfig(const fw::Context&, const fw::ValidateConfigRequest& req,
                      fw::ValidateConfigResponse& resp) override {
    ValidateHostConfig(req, resp);
  }

  void ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) override {
    ModifyHostPlan(req, resp);
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    HostModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    auto desired = SetTexts(plan.ManagedByHosts, "managedby_hosts", resp.diagnostics);
    if (!desired) return;

    freeipa::HostAddArgs args{.Fqdn = plan.Fqdn.ValueString()};
    freeipa::HostAddOptionalArgs opt{
        .Description = IfSet(plan.Description),
        .Userpassword = IfSet(plan.UserPassword),
        .Random = IfSet(plan.Random),
        .Force = IfSet(plan.Force),
        .All = true,
    };
    freeipa::HostShowArgs show_args{.Fqdn = args.Fqdn};
    freeipa::HostShowOptionalArgs show_opt{.NoMembers = true};
    auto res = CallCommand(ctx, provider, &args, &opt, [&](const freeipa::Client& c) {
      return freeipa::AddIfAbsent(
          {"host", args.Fqdn}, [&] { return c.HostShow(&show_args, &show_opt); },
          [&](const freeipa::HostShowResult& shown) {
            return freeipa::HostNameKey(shown.Result.Fqdn) == freeipa::HostNameKey(args.Fqdn);
          },
          [&] { return c.HostAdd(&args, &opt); });
    });
    if (!res.ok()) {
      AddFailure(resp.diagnostics, "Failed to create host", res.status());
      return KeepIfMayHaveRun(res.status(), plan, resp);
    }

    // The host exists and its password is shown only now: the state keeps
    // both even when the managed-by hosts fail (the host is then tainted).
    plan.RandomPassword = TextOrNull(res->Result.Randompassword);
    // FreeIPA makes a new host manage itself.
    auto current = res->Result.ManagedbyHost.value_or(std::vector<std::string>{});
    auto keys = ManagerKeys(ctx, provider, req.private_state);
    resp.diagnostics.append(updateManagedByHosts(ctx, provider, keys, args.Fqdn, current, *desired));
    resp.diagnostics.append(resp.private_state.SetKey(kStoredManagersKey, keys.StoredJson(*desired)));
    resp.diagnostics.append(resp.private_state.SetKey(kEnrolledKey, ""));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    HostModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::HostShowArgs args{.Fqdn = state.Fqdn.ValueString()};
    freeipa::HostShowOptionalArgs opt{.All = true};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.HostShow(&args, &opt); });
    if (!res.ok()) {
      if (HasErrorCode(res.status(), kNotFoundCode)) return resp.state.RemoveResource();
      return AddFailure(resp.diagnostics, "Failed to read host", res.status());
    }
    // FreeIPA shows no password again: the stored ones stay.
    state.Description = Refreshed(state.Description, res->Result.Description,
                                  fw::IsImported(req.private_state) || Unsettled(req.private_state, "description"));
    auto known = SetTexts(state.ManagedByHosts, "managedby_hosts", resp.diagnostics);
    if (!known) return;
    auto keys = ManagerKeys(ctx, provider, req.private_state);
    auto held = HeldInKnownSpelling(keys, res->Result.ManagedbyHost.value_or(std::vector<std::string>{}), *known,
                                    resp.diagnostics);
    if (!held) return;
    state.ManagedByHosts = SetOf(*held);
    resp.diagnostics.append(resp.private_state.SetKey(kStoredManagersKey, keys.StoredJson(*held)));
    resp.diagnostics.append(resp.private_state.SetKey(
        kEnrolledKey, freeipa::RefusesPassword(res->Result.HasPassword, res->Result.HasKeytab) ? "true" : ""));
    resp.diagnostics.append(EndUnsettled(resp.private_state));
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    HostModel plan, state;
    if (!Load(req.state, &state, resp.diagnostics) || !Load(req.plan, &plan, resp.diagnostics)) return;
    auto current = SetTexts(state.ManagedByHosts, "managedby_hosts", resp.diagnostics);
    auto desired = SetTexts(plan.ManagedByHosts, "managedby_hosts", resp.diagnostics);
    if (!current || !desired) return;

    freeipa::HostModArgs args{.Fqdn = plan.Fqdn.ValueString()};
    freeipa::HostModOptionalArgs opt{.Description = OrCleared(plan.Description, state.Description),
                                     .All = true};
    bool modify = !SameStoredText(plan.Description, state.Description);
    // Turning "random" or a password off (taken out or emptied) leaves the
    // host's password as it is (the plan warned), so only turning them on
    // is sent.
    const bool random_on = plan.Random != state.Random && plan.Random.IsTrue();
    const bool password_set = plan.UserPassword != state.UserPassword && GivesPassword(plan.UserPassword);
    if (random_on) {
      opt.Random = true;
      modify = true;
    }
    if (password_set) {
      opt.Userpassword = plan.UserPassword.ValueString();
      modify = true;
    }

    fw::String password = plan.RandomPassword;
    if (modify) {
      auto res = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.HostMod(&args, &opt); });
      // A description cleared outside Terraform makes the clearing ask for
      // nothing; FreeIPA's refusal of that is success.
      if (!res.ok() && !HasErrorCode(res.status(), kEmptyModlistCode)) {
        AddFailure(resp.diagnostics, "Failed to update host", res.status());
        // FreeIPA never shows a password: only the description settles.
        if (freeipa::MayHaveRun(res.status())) SettleAfterLostReply(ctx, *this, req, {"description"}, resp);
        return;
      }
      if (res.ok() && opt.Random) password = TextOrNull(res->Result.Randompassword);
      // A password staged now makes the host take one again.
      if (res.ok() && (random_on || password_set)) {
        resp.diagnostics.append(resp.private_state.SetKey(kEnrolledKey, ""));
      }
    } else {
      ctx.log().Debug("Updated host has no effective difference", {{"fqdn", plan.Fqdn.ValueString()}});
    }

    // A new password is in hand from here on: it is stored even when the
    // managed-by hosts fail, and the next refresh shows what they are.
    plan.RandomPassword = password;
    if (plan.ManagedByHosts != state.ManagedByHosts) {
      auto keys = ManagerKeys(ctx, provider, req.private_state);
      resp.diagnostics.append(updateManagedByHosts(ctx, provider, keys, args.Fqdn, *current, *desired));
      resp.diagnostics.append(resp.private_state.SetKey(kStoredManagersKey, keys.StoredJson(*desired)));
    }
    resp.diagnostics.append(EndUnsettled(resp.private_state));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    HostModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::HostDelArgs args{.Fqdn = {state.Fqdn.ValueString()}};
    freeipa::HostDelOptionalArgs opt;
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.HostDel(&args, &opt); });
    if (!res.ok() && !HasErrorCode(res.status(), kNotFoundCode)) {
      AddFailure(resp.diagnostics, "Failed to delete host", res.status());
    }
  }

  void ImportState(const fw::Context& ctx, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    if (!ImportIdGiven(req, "the host's fully qualified name, such as \"web1.example.test\"", resp.diagnostics)) return;
    // FreeIPA finds a host by its short name too ("web1"): the state takes
    // the name FreeIPA stores, which the configuration names, so the plan
    // does not replace the host. A name that finds several hosts is refused
    // with FreeIPA's reason; one that finds none is left to the read.
    freeipa::HostShowArgs args{.Fqdn = req.id};
    freeipa::HostShowOptionalArgs opt;
    auto shown = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.HostShow(&args, &opt); });
    if (!shown.ok() && !HasErrorCode(shown.status(), kNotFoundCode)) {
      return AddFailure(resp.diagnostics, "Failed to import state", shown.status());
    }
    const std::string fqdn = shown.ok() && !shown->Result.Fqdn.empty() ? shown->Result.Fqdn : req.id;
    HostModel host{.Fqdn = fw::String::Known(fqdn)};
    resp.diagnostics.add_warning(
        "Resource import considerations",
        "The enrollment password from the host in FreeIPA cannot be imported. The first apply after the import "
        "sends a configured “random” or “userpassword”, which gives the host a new enrollment password; to keep "
        "the one it has, leave both out of the configuration.");
    resp.diagnostics.append(resp.state.Set(host));
  }

  std::map<int64_t, fw::StateUpgrader> UpgradeState(const fw::Context&) override {
    return {{0, fw::StateUpgrader{HostSchemaV0(), UpgradeFromV0}}};
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewHost(Provider& provider) { return std::make_unique<Host>(provider); }

}  // namespace quillmoss
