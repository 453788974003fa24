// Data source freeipa_user: one user looked up by name with user_show.
#include <array>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"
#include "brackenfold/freeipa/user_schema.h"

namespace brackenfold {

namespace {

struct UserDataSourceModel {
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
  fw::List MemberOfGroup;
  fw::List MemberOfSudoRule;
  fw::List MemberOfHBACRule;
  fw::List MemberOfIndirectGroup;
  fw::List MemberOfIndirectSudoRule;
  fw::List MemberOfIndirectHBACRule;

  static constexpr auto Fields() {
    using F = fw::Field<UserDataSourceModel>;
    using M = UserDataSourceModel;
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
                      F{"userclass", &M::UserClass},
                      F{"memberof_group", &M::MemberOfGroup},
                      F{"memberof_sudorule", &M::MemberOfSudoRule},
                      F{"memberof_hbacrule", &M::MemberOfHBACRule},
                      F{"memberof_indirect_group", &M::MemberOfIndirectGroup},
                      F{"memberof_indirect_sudorule", &M::MemberOfIndirectSudoRule},
                      F{"memberof_indirect_hbacrule", &M::MemberOfIndirectHBACRule}};
  }
};

class UserDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_user";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA User data source";
    resp.schema.attributes = UserDataSourceAttributes();
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Read(const fw::Context&, const fw::ReadDataSourceRequest& req, fw::ReadDataSourceResponse& resp) override {
    UserDataSourceModel m;
    resp.diagnostics.append(req.config.Get(&m));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    freeipa::UserShowArgs args;
    freeipa::UserShowOptionalArgs opt{.UID = m.UID.ValueString(), .All = true};
    auto res = client->UserShow(&args, &opt);
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    const freeipa::User& u = res->Result;
    Take(m.FirstName, u.Givenname);
    m.LastName = fw::String::Known(u.Sn);
    Take(m.FullName, u.Cn);
    Take(m.DisplayName, u.Displayname);
    Take(m.Initials, u.Initials);
    Take(m.HomeDirectory, u.Homedirectory);
    Take(m.Gecos, u.Gecos);
    Take(m.LoginShell, u.Loginshell);
    Take(m.KrbPrincipalName, u.Krbprincipalname);
    TakeTime(m.KrbPrincipalExpiration, u.Krbprincipalexpiration);
    TakeTime(m.KrbPasswordExpiration, u.Krbpasswordexpiration);
    Take(m.EmailAddress, u.Mail);
    Take(m.TelephoneNumbers, u.Telephonenumber);
    Take(m.MobileNumbers, u.Mobile);
    Take(m.RandomPassword, u.Random);
    TakeInt32(m.UidNumber, u.Uidnumber, "uid_number", resp.diagnostics);
    TakeInt32(m.GidNumber, u.Gidnumber, "gid_number", resp.diagnostics);
    Take(m.StreetAddress, u.Street);
    Take(m.City, u.L);
    Take(m.Province, u.St);
    Take(m.PostalCode, u.Postalcode);
    Take(m.OrganisationUnit, u.Ou);
    Take(m.JobTitle, u.Title);
    Take(m.Manager, u.Manager);
    Take(m.EmployeeNumber, u.Employeenumber);
    Take(m.EmployeeType, u.Employeetype);
    Take(m.PreferredLanguage, u.Preferredlanguage);
    Take(m.AccountDisabled, u.Nsaccountlock);
    Take(m.SshPublicKeys, u.Ipasshpubkey);
    Take(m.CarLicense, u.Carlicense);
    Take(m.UserClass, u.Userclass);
    Take(m.MemberOfGroup, u.MemberofGroup);
    Take(m.MemberOfSudoRule, u.MemberofSudorule);
    Take(m.MemberOfHBACRule, u.MemberofHbacrule);
    Take(m.MemberOfIndirectGroup, u.MemberofindirectGroup);
    Take(m.MemberOfIndirectSudoRule, u.MemberofindirectSudorule);
    Take(m.MemberOfIndirectHBACRule, u.MemberofindirectHbacrule);
    if (resp.diagnostics.has_error()) return;
    m.Id = fw::String::Known(m.UID.ValueString());
    resp.diagnostics.append(resp.state.Set(m));
  }

 private:
  ClientPtr client;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewUserDataSource() { return std::make_unique<UserDataSource>(); }

}  // namespace brackenfold
