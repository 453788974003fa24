// freeipa_user: one FreeIPA user (user_add, user_show, user_mod, user_del).
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/user_add_defaults.h"
#include "brackenfold/freeipa/user_manager_change.h"
#include "brackenfold/freeipa/user_model.h"
#include "brackenfold/freeipa/user_schema.h"
#include "freeipa/add_if_absent.h"
#include "freeipa/password_expiration.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

std::string PreservedDetail(const std::string& uid) {
  return "User " + uid +
         " was deleted with \"preserve\": Terraform no longer finds it active and plans to create it, "
         "which FreeIPA refuses while the preserved user exists. Restore it with user_undel "
         "(ipa user-undel) and import it, or delete it for good with user_del.";
}

// A number the configuration left out: the one FreeIPA assigned.
void TakeAssigned(fw::Int32& planned, const std::optional<int64_t>& assigned, const std::string& key,
                  tf::Diagnostics& diags) {
  if (planned.IsKnown()) return;
  planned = fw::Int32::Null();
  if (!assigned) return;
  if (auto number = NarrowInt32(*assigned, key, diags)) planned = fw::Int32::Known(*number);
}

// A modify of the password expiration alone that FreeIPA answers
// EmptyModlist: the user holds that expiration already (the expiration's own
// modify after a password, sent again after its reply was lost). Done, as
// that modify takes it; any other modify FreeIPA had nothing to do for warns.
bool HeldAlready(const freeipa::Status& status, const freeipa::UserModOptionalArgs& opt) {
  if (status.ok() || !IsEmptyModlist(status) || !opt.Krbpasswordexpiration) return false;
  freeipa::UserModOptionalArgs rest = opt;
  rest.Krbpasswordexpiration.reset();
  return !CarriesChange(UserModel::Fields(), rest);
}

class UserResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_user";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA User resource";
    resp.schema.attributes = UserResourceAttributes();
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    UserModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::UserAddArgs args{.Givenname = plan.FirstName.ValueString(), .Sn = plan.LastName.ValueString()};
    freeipa::UserAddOptionalArgs opt;
    FillAdd(UserModel::Fields(), plan, opt, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;

    plan.Id = fw::String::Known(plan.UID.ValueString());
    freeipa::UserShowArgs show_args;
    freeipa::UserShowOptionalArgs show_opt{.UID = plan.UID.ValueString(), .NoMembers = true};
    auto res = freeipa::AddIfAbsent(
        {"user", plan.UID.ValueString()}, [&] { return client().UserShow(&show_args, &show_opt); },
        [&] { return client().UserAdd(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa user: " + res.status().ToString());
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    ctx.log().Debug("[DEBUG] Create freeipa user " + plan.UID.ToString() + " returns " + LogText(*res));
    TakeAssigned(plan.UidNumber, res->Result.Uidnumber, "uid_number", resp.diagnostics);
    TakeAssigned(plan.GidNumber, res->Result.Gidnumber, "gid_number", resp.diagnostics);

    if (freeipa::SetsPassword(opt) && opt.Krbpasswordexpiration) {
      freeipa::Status kept =
          freeipa::SendPasswordExpiration(client(), plan.UID.ValueString(), *opt.Krbpasswordexpiration);
      if (!kept.ok()) {
        // The user exists with its password expired: the state says no
        // expiration is known.
        AddClientError(resp.diagnostics, "Error creating freeipa user: " + kept.ToString());
        plan.KrbPasswordExpiration = fw::String::Null();
        resp.diagnostics.append(resp.state.Set(plan));
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    UserModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    // Right after an import only "id" is set: the user is named by it.
    const bool imported = state.UID.IsNull();
    freeipa::UserShowArgs args;
    freeipa::UserShowOptionalArgs opt{.UID = imported ? state.Id.ValueString() : state.UID.ValueString(),
                                      .All = true};
    auto res = client().UserShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] User not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics,
                     "Error reading user " + state.Id.ValueString() + ": " + res.status().ToString());
      return;
    }
    const freeipa::User& user = res->Result;
    if (user.Preserved.value_or(false)) {
      // user_show finds deleted users kept with "preserve" too: disabled and
      // out of their groups, such a user is not the one configured.
      ctx.log().Debug("[DEBUG] User preserved");
      resp.diagnostics.add_warning("Preserved user", PreservedDetail(opt.UID.value_or("")));
      resp.state.RemoveResource();
      return;
    }
    const bool first_after_import = fw::IsImported(req.private_state) && imported;
    ReadInto(UserModel::Fields(), user, state, first_after_import, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    if (first_after_import) {
      freeipa::ConfigShowArgs config_args;
      auto config = client().ConfigShow(&config_args);
      if (!config.ok()) {
        AddClientError(resp.diagnostics, "Error reading the server's user defaults: " + config.status().ToString());
        return;
      }
      KeepOnlyChosenValues(user, config->Result, state);
    }
    if (imported || !state.Manager.IsNull()) {
      // An import takes only a sole manager; later, a manager removed on the
      // server shows as a change to put it back.
      auto manager = imported ? SoleManager(user.Manager) : ChosenManager(state.Manager, user.Manager);
      state.Manager = manager ? fw::String::Known(*manager) : fw::String::Null();
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    UserModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::UserModArgs args;
    freeipa::UserModOptionalArgs opt{.UID = plan.UID.ValueString()};
    FillModify(UserModel::Fields(), plan, state, opt, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    const bool manager_changed = plan.Manager != state.Manager;
    // In the first apply run after an import, a configured value may be the
    // one the user already has (shown now). A password is not among them:
    // FreeIPA never shows it, so a configured one is always sent.
    if (fw::IsImported(req.private_state)) {
      freeipa::UserShowArgs show;
      freeipa::UserShowOptionalArgs show_opt{.UID = plan.UID.ValueString(), .All = true};
      auto current = client().UserShow(&show, &show_opt);
      if (!current.ok()) {
        AddClientError(resp.diagnostics,
                       "Error reading user " + plan.UID.ValueString() + ": " + current.status().ToString());
        return;
      }
      SkipHeldValues(UserModel::Fields(), plan, current->Result, opt, resp.diagnostics);
      if (resp.diagnostics.has_error()) return;
    }
    // A new password expires at once, over any expiration sent beside it:
    // the configured one follows in a modify of its own.
    std::optional<freeipa::Time> expiration_after;
    if (freeipa::SetsPassword(opt) && !plan.KrbPasswordExpiration.IsNull()) {
      expiration_after = ParseTimeAttribute(plan.KrbPasswordExpiration, "krb_password_expiration", resp.diagnostics);
      if (!expiration_after) return;
    }

    // A modify goes out only with something to change: managers have
    // commands of their own, and a removed password or an adopted value
    // leave it nothing to send.
    if (CarriesChange(UserModel::Fields(), opt)) {
      auto res = client().UserMod(&args, &opt);
      if (!HeldAlready(res.status(), opt) &&
          !ModifySucceeded(res.status(), "Error updating freeipa user: " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
      // user_mod reaches a preserved user too; the change is not what the
      // configuration asks for, so the state keeps the prior values.
      if (res.ok() && res->Result.Preserved.value_or(false)) {
        AddClientError(resp.diagnostics, "Error updating freeipa user: " + PreservedDetail(plan.UID.ValueString()));
        return;
      }
      ctx.log().Debug("[DEBUG] Update freeipa user " + plan.UID.ToString() + " returns " +
                      (res.ok() ? LogText(*res) : std::string("<nil>")));
    }
    if (expiration_after) {
      freeipa::Status kept = freeipa::SendPasswordExpiration(client(), plan.UID.ValueString(), *expiration_after);
      if (!kept.ok()) {
        // The new password is recorded, so it is not sent again; with no
        // expiration in the state, the next plan sets it.
        AddClientError(resp.diagnostics, "Error updating freeipa user: " + kept.ToString());
        plan.KrbPasswordExpiration = fw::String::Null();
        plan.Manager = state.Manager;
        resp.diagnostics.append(resp.state.Set(plan));
        return;
      }
    }
    if (manager_changed) {
      freeipa::Status changed =
          ChangeManager(client(), plan.UID.ValueString(), state.Manager.ValueString(), plan.Manager.ValueString());
      if (!changed.ok()) {
        // What user_mod changed is recorded, so a new password is not sent
        // again; the manager the next refresh finds decides the next plan.
        AddClientError(resp.diagnostics, "Error updating freeipa user: " + changed.ToString());
        plan.Manager = state.Manager;
        resp.diagnostics.append(resp.state.Set(plan));
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    UserModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    freeipa::UserDelArgs args;
    freeipa::UserDelOptionalArgs opt{
        .UID = Texts{state.UID.IsNull() ? state.Id.ValueString() : state.UID.ValueString()}};
    auto res = client().UserDel(&args, &opt);
    DeleteSucceeded(res.status(),
                    "User " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewUserResource() { return std::make_unique<UserResource>(); }

}  // namespace brackenfold
