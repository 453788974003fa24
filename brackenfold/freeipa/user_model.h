// The user's attributes, as the resource holds them and the data source
// extends them, bound to user_add, user_mod and the User entity.
#pragma once

#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/normal_forms.h"
#include "freeipa/client.h"

namespace brackenfold {

// A user may have several managers, the attribute holds one: a read keeps
// the held manager while the server still has it (FreeIPA stores the uid it
// finds, in lower case, so "Bob" names "bob"), else takes the first.
std::optional<std::string> ChosenManager(const fw::String& held, const std::optional<Texts>& server);
// The manager an import takes: the user's only one. Of several, which is
// the resource's no import can know, so it takes none.
std::optional<std::string> SoleManager(const std::optional<Texts>& server);
inline std::optional<std::string> FirstManager(const freeipa::User& user, tf::Diagnostics&) {
  return ChosenManager(fw::String::Null(), user.Manager);
}

struct UserModel {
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
    using M = UserModel;
    using A = freeipa::UserAddOptionalArgs;
    using O = freeipa::UserModOptionalArgs;
    using U = freeipa::User;
    using B = Binding<M, A, O, U>;
    return std::array{
        B::Plain("id", &M::Id),
        // Given on add as required arguments. FreeIPA's own admin has no
        // first name: a read shows what the server holds, and the next plan
        // puts back what the configuration says.
        B::Text("first_name", &M::FirstName, nullptr, &O::Givenname, &U::Givenname).Refreshed(RefreshRule::kAlways),
        B::Text("last_name", &M::LastName, nullptr, &O::Sn, &U::Sn).Refreshed(RefreshRule::kAlways),
        // The login names the user: the server's comes only into the state
        // of an import.
        B::Text("name", &M::UID, &A::UID, nullptr, &U::UID).Refreshed(RefreshRule::kWhenNull),
        // FreeIPA requires both: one removed from the configuration keeps the
        // server's value.
        B::Text("full_name", &M::FullName, &A::Cn, &O::Cn, &U::Cn).With(kKeepWhenRemoved),
        B::Text("display_name", &M::DisplayName, &A::Displayname, &O::Displayname, &U::Displayname),
        B::Text("initials", &M::Initials, &A::Initials, &O::Initials, &U::Initials),
        B::Text("home_directory", &M::HomeDirectory, &A::Homedirectory, &O::Homedirectory, &U::Homedirectory)
            .With(kKeepWhenRemoved),
        B::Text("gecos", &M::Gecos, &A::Gecos, &O::Gecos, &U::Gecos),
        B::Text("login_shell", &M::LoginShell, &A::Loginshell, &O::Loginshell, &U::Loginshell),
        // The KDC finds a user only by these: they are never all deleted.
        B::List("krb_principal_name", &M::KrbPrincipalName, &A::Krbprincipalname, &O::Krbprincipalname,
                &U::Krbprincipalname)
            .With(kNeverEmptied)
            .SameWhen(SameUserPrincipal),
        B::Time("krb_principal_expiration", &M::KrbPrincipalExpiration, &A::Krbprincipalexpiration,
                &O::Krbprincipalexpiration, &U::Krbprincipalexpiration)
            .ClearedBySetattr("krbprincipalexpiration"),
        B::Time("krb_password_expiration", &M::KrbPasswordExpiration, &A::Krbpasswordexpiration,
                &O::Krbpasswordexpiration, &U::Krbpasswordexpiration)
            .ClearedBySetattr("krbpasswordexpiration")
            .With(kServerMaintained),
        B::Text("userpassword", &M::UserPassword, &A::Userpassword, &O::Userpassword, nullptr).With(kSetOnly),
        // An empty list on create keeps FreeIPA from adding its default address.
        B::List("email_address", &M::EmailAddress, &A::Mail, &O::Mail, &U::Mail)
            .With(kSendEmptyList)
            .SameWhen(SameMail),
        B::List("telephone_numbers", &M::TelephoneNumbers, &A::Telephonenumber, &O::Telephonenumber,
                &U::Telephonenumber),
        B::List("mobile_numbers", &M::MobileNumbers, &A::Mobile, &O::Mobile, &U::Mobile),
        // Asks for a password once; the server never shows it back.
        B::Bool("random_password", &M::RandomPassword, &A::Random, &O::Random, &U::Random)
            .With(kSetOnly)
            .Refreshed(RefreshRule::kNever),
        // FreeIPA assigns uid and gid numbers and cannot clear them: the
        // state holds the server's, and a removed one stays.
        B::Int32("uid_number", &M::UidNumber, &A::Uidnumber, &O::Uidnumber, &U::Uidnumber).ServerValueKept(),
        B::Int32("gid_number", &M::GidNumber, &A::Gidnumber, &O::Gidnumber, &U::Gidnumber).ServerValueKept(),
        B::Text("street_address", &M::StreetAddress, &A::Street, &O::Street, &U::Street),
        B::Text("city", &M::City, &A::L, &O::L, &U::L),
        B::Text("province", &M::Province, &A::St, &O::St, &U::St),
        B::Text("postal_code", &M::PostalCode, &A::Postalcode, &O::Postalcode, &U::Postalcode),
        B::Text("organisation_unit", &M::OrganisationUnit, &A::Ou, &O::Ou, &U::Ou),
        B::Text("job_title", &M::JobTitle, &A::Title, &O::Title, &U::Title),
        // The resource's read chooses among the managers itself (ChosenManager),
        // and its update changes only that one (ChangeManager).
        B::Text("manager", &M::Manager, &A::Manager, nullptr, FirstManager).Refreshed(RefreshRule::kNever),
        B::Text("employee_number", &M::EmployeeNumber, &A::Employeenumber, &O::Employeenumber, &U::Employeenumber),
        B::Text("employee_type", &M::EmployeeType, &A::Employeetype, &O::Employeetype, &U::Employeetype),
        B::Text("preferred_language", &M::PreferredLanguage, &A::Preferredlanguage, &O::Preferredlanguage,
                &U::Preferredlanguage),
        B::Bool("account_disabled", &M::AccountDisabled, &A::Nsaccountlock, &O::Nsaccountlock, &U::Nsaccountlock),
        B::List("ssh_public_key", &M::SshPublicKeys, &A::Ipasshpubkey, &O::Ipasshpubkey, &U::Ipasshpubkey)
            .SameWhen(SameSshKey),
        B::List("car_license", &M::CarLicense, &A::Carlicense, &O::Carlicense, &U::Carlicense),
        B::List("userclass", &M::UserClass, &A::Userclass, &O::Userclass, &U::Userclass),
    };
  }
};

}  // namespace brackenfold
