// freeipa_user: one FreeIPA user (user_add, user_show, user_mod, user_del).
#include <array>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/refresh.h"
#include "brackenfold/freeipa/user_schema.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct UserResourceModel {
  fw::String Id;
  fw::String FirstName;
  fw::String LastName;
  fw::String UID;
  fw::String FullName;
  fw::String DisplayName;
  fw::String Initials;
  fw::String HomeDirectory;
  fw::String Gecos;
  fw::String LoginShell;
  fw::List KrbPrincipalName;
  fw::String KrbPrincipalExpiration;
  fw::String KrbPasswordExpiration;
  fw::String UserPassword;
  fw::List EmailAddress;
  fw::List TelephoneNumbers;
  fw::List MobileNumbers;
  fw::Bool RandomPassword;
  fw::Int32 UidNumber;
  fw::Int32 GidNumber;
  fw::String StreetAddress;
  fw::String City;
  fw::String Province;
  fw::String PostalCode;
  fw::String OrganisationUnit;
  fw::String JobTitle;
  fw::String Manager;
  fw::String EmployeeNumber;
  fw::String EmployeeType;
  fw::String PreferredLanguage;
  fw::Bool AccountDisabled;
  fw::List SshPublicKeys;
  fw::List CarLicense;
  fw::List UserClass;

  static constexpr auto Fields() {
    using F = fw::Field<UserResourceModel>;
    using M = UserResourceModel;
    return std::array{F{"id", &M::Id},
                      F{"first_name", &M::FirstName},
                      F{"last_name", &M::LastName},
                      F{"name", &M::UID},
                      F{"full_name", &M::FullName},
                      F{"display_name", &M::DisplayName},
                      F{"initials", &M::Initials},
                      F{"home_directory", &M::HomeDirectory},
                      F{"gecos", &M::Gecos},
                      F{"login_shell", &M::LoginShell},
                      F{"krb_principal_name", &M::KrbPrincipalName},
                      F{"krb_principal_expiration", &M::KrbPrincipalExpiration},
                      F{"krb_password_expiration", &M::KrbPasswordExpiration},
                      F{"userpassword", &M::UserPassword},
                      F{"email_address", &M::EmailAddress},
                      F{"telephone_numbers", &M::TelephoneNumbers},
                      F{"mobile_numbers", &M::MobileNumbers},
                      F{"random_password", &M::RandomPassword},
                      F{"uid_number", &M::UidNumber},
                      F{"gid_number", &M::GidNumber},
                      F{"street_address", &M::StreetAddress},
                      F{"city", &M::City},
                      F{"province", &M::Province},
                      F{"postal_code", &M::PostalCode},
                      F{"organisation_unit", &M::OrganisationUnit},
                      F{"job_title", &M::JobTitle},
                      F{"manager", &M::Manager},
                      F{"employee_number", &M::EmployeeNumber},
                      F{"employee_type", &M::EmployeeType},
                      F{"preferred_language", &M::PreferredLanguage},
                      F{"account_disabled", &M::AccountDisabled},
                      F{"ssh_public_key", &M::SshPublicKeys},
                      F{"car_license", &M::CarLicense},
                      F{"userclass", &M::UserClass}};
  }
};

// The text attributes that map one to one onto a member of the add and mod
// records and of the User entity.
template <class Rec>
struct TextMapping {
  fw::String UserResourceModel::*attr;
  std::optional<std::string> Rec::*arg;
  std::optional<std::string> freeipa::User::*entity;
};

template <class Rec>
constexpr auto TextMappings() {
  using T = TextMapping<Rec>;
  using M = UserResourceModel;
  using U = freeipa::User;
  return std::array{T{&M::FullName, &Rec::Cn, &U::Cn},
                    T{&M::DisplayName, &Rec::Displayname, &U::Displayname},
                    T{&M::Initials, &Rec::Initials, &U::Initials},
                    T{&M::HomeDirectory, &Rec::Homedirectory, &U::Homedirectory},
                    T{&M::Gecos, &Rec::Gecos, &U::Gecos},
                    T{&M::LoginShell, &Rec::Loginshell, &U::Loginshell},
                    T{&M::StreetAddress, &Rec::Street, &U::Street},
                    T{&M::City, &Rec::L, &U::L},
                    T{&M::Province, &Rec::St, &U::St},
                    T{&M::PostalCode, &Rec::Postalcode, &U::Postalcode},
                    T{&M::OrganisationUnit, &Rec::Ou, &U::Ou},
                    T{&M::JobTitle, &Rec::Title, &U::Title},
                    T{&M::Manager, &Rec::Manager, &U::Manager},
                    T{&M::EmployeeNumber, &Rec::Employeenumber, &U::Employeenumber},
                    T{&M::EmployeeType, &Rec::Employeetype, &U::Employeetype},
                    T{&M::PreferredLanguage, &Rec::Preferredlanguage, &U::Preferredlanguage}};
}

template <class Rec>
struct ListMapping {
  fw::List UserResourceModel::*attr;
  std::optional<Texts> Rec::*arg;
  std::optional<Texts> freeipa::User::*entity;
};

template <class Rec>
constexpr auto ListMappings() {
  using L = ListMapping<Rec>;
  using M = UserResourceModel;
  using U = freeipa::User;
  return std::array{L{&M::KrbPrincipalName, &Rec::Krbprincipalname, &U::Krbprincipalname},
                    L{&M::EmailAddress, &Rec::Mail, &U::Mail},
                    L{&M::TelephoneNumbers, &Rec::Telephonenumber, &U::Telephonenumber},
                    L{&M::MobileNumbers, &Rec::Mobile, &U::Mobile},
                    L{&M::SshPublicKeys, &Rec::Ipasshpubkey, &U::Ipasshpubkey},
                    L{&M::CarLicense, &Rec::Carlicense, &U::Carlicense},
                    L{&M::UserClass, &Rec::Userclass, &U::Userclass}};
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
    UserResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::UserAddArgs args{.Givenname = plan.FirstName.ValueString(), .Sn = plan.LastName.ValueString()};
    freeipa::UserAddOptionalArgs opt;
    if (plan.UID.IsKnown()) opt.UID = plan.UID.ValueString();
    for (const auto& m : TextMappings<freeipa::UserAddOptionalArgs>()) {
      if ((plan.*m.attr).IsKnown()) opt.*m.arg = (plan.*m.attr).ValueString();
    }
    if (plan.UserPassword.IsKnown()) opt.Userpassword = plan.UserPassword.ValueString();
    for (const auto& m : ListMappings<freeipa::UserAddOptionalArgs>()) opt.*m.arg = ListArg(plan.*m.attr);
    if (plan.RandomPassword.IsKnown()) opt.Random = plan.RandomPassword.ValueBool();
    if (plan.AccountDisabled.IsKnown()) opt.Nsaccountlock = plan.AccountDisabled.ValueBool();
    if (plan.UidNumber.IsKnown()) opt.Uidnumber = plan.UidNumber.ValueInt32();
    if (plan.GidNumber.IsKnown()) opt.Gidnumber = plan.GidNumber.ValueInt32();
    if (plan.KrbPrincipalExpiration.IsKnown()) {
      opt.Krbprincipalexpiration =
          ParseTimeAttribute(plan.KrbPrincipalExpiration, "krb_principal_expiration", resp.diagnostics);
      if (resp.diagnostics.has_error()) return;
    }
    if (plan.KrbPasswordExpiration.IsKnown()) {
      opt.Krbpasswordexpiration =
          ParseTimeAttribute(plan.KrbPasswordExpiration, "krb_password_expiration", resp.diagnostics);
      if (resp.diagnostics.has_error()) return;
    }

    auto res = client().UserAdd(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa user: " + res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Create freeipa user " + plan.UID.ToString() + " returns " + LogText(*res));

    plan.Id = fw::String::Known(plan.UID.ValueString());
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    UserResourceModel state;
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
    if (imported) {
      // The attributes that name the user or force replacement come from the
      // server, so the next plan with the same configuration keeps the user.
      state.UID = fw::String::Known(user.UID);
      Take(state.FirstName, user.Givenname);
      state.LastName = fw::String::Known(user.Sn);
    }
    for (const auto& m : TextMappings<freeipa::UserModOptionalArgs>()) Refresh(state.*m.attr, user.*m.entity);
    for (const auto& m : ListMappings<freeipa::UserModOptionalArgs>()) Refresh(state.*m.attr, user.*m.entity);
    RefreshTime(state.KrbPrincipalExpiration, user.Krbprincipalexpiration);
    RefreshTime(state.KrbPasswordExpiration, user.Krbpasswordexpiration);
    Refresh(state.RandomPassword, user.Random);
    Refresh(state.AccountDisabled, user.Nsaccountlock);
    RefreshInt32(state.UidNumber, user.Uidnumber, "uid_number", resp.diagnostics);
    RefreshInt32(state.GidNumber, user.Gidnumber, "gid_number", resp.diagnostics);
    if (resp.diagnostics.has_error()) return;
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    UserResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::UserModArgs args;
    freeipa::UserModOptionalArgs opt{.UID = plan.UID.ValueString()};
    // A text or list removed from the configuration is cleared on the
    // server: otherwise the refresh rule would hide the old value for ever.
    if (plan.FirstName != state.FirstName) opt.Givenname = plan.FirstName.ValueString();
    if (plan.LastName != state.LastName) opt.Sn = plan.LastName.ValueString();
    for (const auto& m : TextMappings<freeipa::UserModOptionalArgs>()) {
      if (plan.*m.attr != state.*m.attr) opt.*m.arg = TextModArg(plan.*m.attr);
    }
    // A password removed from the configuration is no longer managed; it
    // is not wiped.
    if (plan.UserPassword != state.UserPassword && !plan.UserPassword.IsNull()) {
      opt.Userpassword = plan.UserPassword.ValueString();
    }
    for (const auto& m : ListMappings<freeipa::UserModOptionalArgs>()) {
      if (plan.*m.attr != state.*m.attr) opt.*m.arg = ListModArg(plan.*m.attr);
    }
    if (plan.RandomPassword != state.RandomPassword && !plan.RandomPassword.IsNull()) {
      opt.Random = plan.RandomPassword.ValueBool();
    }
    if (plan.AccountDisabled != state.AccountDisabled) opt.Nsaccountlock = plan.AccountDisabled.ValueBool();
    // FreeIPA cannot clear uid and gid numbers: a removed one is left alone.
    if (plan.UidNumber != state.UidNumber && !plan.UidNumber.IsNull()) opt.Uidnumber = plan.UidNumber.ValueInt32();
    if (plan.GidNumber != state.GidNumber && !plan.GidNumber.IsNull()) opt.Gidnumber = plan.GidNumber.ValueInt32();
    SetTime(plan.KrbPrincipalExpiration, state.KrbPrincipalExpiration, "krb_principal_expiration",
            "krbprincipalexpiration", &opt.Krbprincipalexpiration, &opt.Setattr, resp.diagnostics);
    SetTime(plan.KrbPasswordExpiration, state.KrbPasswordExpiration, "krb_password_expiration",
            "krbpasswordexpiration", &opt.Krbpasswordexpiration, &opt.Setattr, resp.diagnostics);
    if (resp.diagnostics.has_error()) return;

    auto res = client().UserMod(&args, &opt);
    if (!ModifySucceeded(res.status(), "Error updating freeipa user: " + res.status().ToString(),
                         resp.diagnostics)) {
      return;
    }
    ctx.log().Debug("[DEBUG] Update freeipa user " + plan.UID.ToString() + " returns " +
                    (res.ok() ? LogText(*res) : std::string("<nil>")));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    UserResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    freeipa::UserDelArgs args;
    freeipa::UserDelOptionalArgs opt{
        .UID = Texts{state.UID.IsNull() ? state.Id.ValueString() : state.UID.ValueString()}};
    auto res = client().UserDel(&args, &opt);
    DeleteSucceeded(res.status(),
                    "User " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }


 private:
  // A changed expiration: the planned time, or its clearing when removed.
  static void SetTime(const fw::String& plan, const fw::String& state, const std::string& attribute,
                      const std::string& key, std::optional<freeipa::Time>* arg,
                      std::optional<Texts>* setattr, tf::Diagnostics& diags) {
    if (plan == state) return;
    if (plan.IsNull()) {
      if (!*setattr) *setattr = Texts{};
      (*setattr)->push_back(key + "=");
      return;
    }
    *arg = ParseTimeAttribute(plan, attribute, diags);
  }

};

}  // namespace

std::unique_ptr<fw::Resource> NewUserResource() { return std::make_unique<UserResource>(); }

}  // namespace brackenfold
