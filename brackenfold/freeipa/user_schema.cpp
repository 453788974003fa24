/*
 * Builds the attribute lists of the user resource and the user data source from one table, so that
 * keys, kinds and descriptions stay alike in both. SharedAttributes gives the rows, Make turns a
 * row into an attribute of its kind, and the two public functions put the id in front and add what
 * differs: required, optional or computed, and the plan modifiers. The resource chooses these by
 * key, so a key renamed in the table but not in its branch falls through to plain optional.
 */
#include "brackenfold/freeipa/user_schema.h"

#include <string>

#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/same_value_kept.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

std::string ExpirationDescription(const std::string& what) {
  const std::string link = "https://datatracker.ietf.org/doc/html/rfc3339#section-5.8";
  return what + " [RFC3339](" + link + ") format (see [RFC3339 time string](" + link +
         ") e.g., `YYYY-MM-DDTHH:MM:SSZ`)";
}

// One row of the table. The key is a bare pointer that the row does not own, so it must outlive
// the row; the string literals used here do.
struct Shared {
  const char* key;
  fw::AttributeKind kind;
  std::string description;
  // False when a row leaves it out. Only "userpassword" sets it, and only UserDataSourceAttributes
  // looks at it.
  bool resource_only = false;
};

// Attributes 2 to 34 of the resource, in order; the data source has all
// but the password.
std::vector<Shared> SharedAttributes() {
  using K = fw::AttributeKind;
  // Both builders walk the rows from front to back, so this order is the order of the attributes.
  // Keys and kinds match the bindings in UserModel::Fields(): uid_number is kInt32 here and
  // B::Int32 there. Change both together.
  return {
      {"first_name", K::kString, "First name"},
      {"last_name", K::kString, "Last name"},
      {"name", K::kString, "UID or login"},
      {"full_name", K::kString, "Full name"},
      {"display_name", K::kString, "Display name"},
      {"initials", K::kString, "Initials"},
      {"home_directory", K::kString, "Home Directory"},
      {"gecos", K::kString, "GECOS"},
      {"login_shell", K::kString, "Login Shell"},
      {"krb_principal_name", K::kStringList, "Principal alias"},
      {"krb_principal_expiration", K::kString, ExpirationDescription("Kerberos principal expiration")},
      {"krb_password_expiration", K::kString, ExpirationDescription("User password expiration")},
      {"userpassword", K::kString, "Prompt to set the user password", true},
      {"email_address", K::kStringList, "Email address"},
      {"telephone_numbers", K::kStringList, "Telephone Number"},
      {"mobile_numbers", K::kStringList, "Mobile Number"},
      {"random_password", K::kBool, "Generate a random user password"},
      {"uid_number", K::kInt32, "User ID Number (system will assign one if not provided)"},
      {"gid_number", K::kInt32, "Group ID Number"},
      {"street_address", K::kString, "Street address"},
      {"city", K::kString, "City"},
      {"province", K::kString, "Province/State/Country"},
      {"postal_code", K::kString, "Postal code"},
      {"organisation_unit", K::kString, "Org. Unit"},
      {"job_title", K::kString, "Job Title"},
      {"manager", K::kString, "Manager"},
      {"employee_number", K::kString, "Employee Number"},
      {"employee_type", K::kString, "Employee Type"},
      {"preferred_language", K::kString, "Preferred Language"},
      {"account_disabled", K::kBool, "Account disabled"},
      {"ssh_public_key", K::kStringList, "List of SSH public keys"},
      {"car_license", K::kStringList, "Car Licenses"},
      {"userclass", K::kStringList,
       "User category (semantics placed on this attribute are for local interpretation)"},
  };
}

// Sets only key, kind and description; the caller chains on whether the attribute is required,
// optional or computed.
fw::Attribute Make(const Shared& s) {
  switch (s.kind) {
    case fw::AttributeKind::kBool: return fw::Attribute::Bool(s.key).MarkdownDescription(s.description);
    case fw::AttributeKind::kInt32: return fw::Attribute::Int32(s.key).MarkdownDescription(s.description);
    case fw::AttributeKind::kStringList:
      return fw::Attribute::StringList(s.key).MarkdownDescription(s.description);
    // Takes kString and also any kind without a case above, so a new kind needs its own case or it
    // becomes a string.
    default: return fw::Attribute::String(s.key).MarkdownDescription(s.description);
  }
}

}  // namespace

std::vector<fw::Attribute> UserResourceAttributes() {
  std::vector<fw::Attribute> out;
  out.push_back(ResourceIdAttribute());
  for (const Shared& s : SharedAttributes()) {
    // A std::string, so that the comparisons below test the text and not the pointers.
    const std::string key = s.key;
    if (key == "first_name" || key == "last_name") {
      // Changed in place: a replacement would lose the user's password,
      // keys and memberships, also when the read finds a name changed or
      // missing on the server.
      out.push_back(Make(s).Required());
    } else if (key == "name") {
      // FreeIPA lower-cases logins.
      out.push_back(Make(s).Required().PlanModifiers({RequiresReplaceUnlessSameIgnoringCase()}));
    } else if (key == "uid_number" || key == "gid_number") {
      // FreeIPA assigns them when left out and cannot clear them: the state
      // holds the server's, so a plan that changes one shows the number it
      // replaces, and one left out keeps it.
      out.push_back(Make(s).Optional().Computed().PlanModifiers({fw::UseStateForUnknown()}));
    } else if (key == "userpassword") {
      // Sensitive hides the value in Terraform's output; the state still holds it.
      out.push_back(Make(s).Optional().Sensitive());
    } else if (key == "krb_principal_expiration" || key == "krb_password_expiration") {
      // One instant can be written in several ways: 12:00:00Z and 13:00:00+01:00 on the same day
      // are equal.
      out.push_back(Make(s).Optional().PlanModifiers({KeepsStateAtSameInstant()}));
    } else if (key == "manager") {
      // ChosenManager and ChangeManager also treat "Bob" and "bob" as one user, so a change of
      // case alone is no change of manager.
      out.push_back(Make(s).Optional().PlanModifiers({KeepsStateInOtherCase()}));
    } else {
      // Not computed, so one left out of the configuration is planned as null.
      out.push_back(Make(s).Optional());
    }
  }
  return out;
}

// Gives 39 attributes: the id, 32 of the 33 shared rows, and six memberships that the resource
// does not have.
std::vector<fw::Attribute> UserDataSourceAttributes() {
  std::vector<fw::Attribute> out;
  out.push_back(DataSourceIdAttribute());
  for (const Shared& s : SharedAttributes()) {
    if (s.resource_only) continue;
    // The login is the one input that must be given; the other shared rows are computed, filled by
    // the read.
    out.push_back(std::string(s.key) == "name" ? Make(s).Required() : Make(s).Computed());
  }
  using K = fw::AttributeKind;
  // Uses the same row type so that Make can build these too. They stay out of the shared table
  // because the resource would otherwise offer them as optional settings.
  const Shared memberships[] = {
      {"memberof_group", K::kStringList, "List of groups this user is member of."},
      {"memberof_sudorule", K::kStringList, "List of SUDO rules this user is member of."},
      {"memberof_hbacrule", K::kStringList, "List of HBAC rules this user is member of."},
      {"memberof_indirect_group", K::kStringList, "List of groups this user is is indirectly member of."},
      {"memberof_indirect_sudorule", K::kStringList, "List of SUDO rules this user is is indirectly member of."},
      {"memberof_indirect_hbacrule", K::kStringList, "List of HBAC rules this user is indirectly member of."},
  };
  for (const Shared& s : memberships) out.push_back(Make(s).Computed());
  return out;
}

}  // namespace brackenfold
