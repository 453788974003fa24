// "freeipa_user": one FreeIPA user account. The read only notices a user
// that is gone, except right after an import, when it takes the server's
// values; otherwise the state keeps what the configuration said.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "freeipa/failed_operations.h"
#include "freeipa/member_names.h"
#include "freeipa/password_expiration.h"
#include "freeipa/time.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/arg_put.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/freeipa/take.h"
#include "quillmoss/freeipa/user_add_defaults.h"

namespace quillmoss::legacyipa {

namespace {

using ::freeipa::UserAddOptionalArgs;
using ::freeipa::UserModOptionalArgs;
using legacy::FieldValue;
using legacy::ValueType;

// What an update does with a value the configuration changed, a removed
// one (its zero value) included.
enum class OnUpdate {
  kSend,
  // FreeIPA requires the attribute, so an empty text would be refused.
  kSkipEmpty,
  // FreeIPA cannot take a number away.
  kSkipZero,
  // An empty principal list, on create too: FreeIPA would delete every
  // principal of the user, the canonical one included.
  kSkipEmptyList,
  // An empty text clears the attribute through "setattr <clears>=": the
  // member is a time, which cannot go out empty.
  kClearEmpty,
  // A secret FreeIPA never shows: only a value that sets one is sent. One
  // taken out, emptied or turned off is no longer managed: the user keeps
  // the password, the state drops it, and the plan shows that. An empty one
  // would ask FreeIPA to delete the user's, which its directory's access
  // rules decide.
  kSetOnly,
};

using UserTakeFn = TakeFn<::freeipa::User>;

// The attribute holds one manager; FreeIPA may hold several. An import
// takes the user's only one: of several, which is the resource's no import
// can know, so it takes none.
FieldValue TakeManager(const ::freeipa::User& user) {
  return user.Manager && (*user.Manager).size() == 1 ? std::string((*user.Manager).front()) : std::string();
}

struct UserAttribute {
  const char* key;
  ValueType type;
  const char* description;
  TryPutFn<UserAddOptionalArgs> add;  // null: not an optional argument of the add
  TryPutFn<UserModOptionalArgs> mod;  // null: never modified
  OnUpdate on_update = OnUpdate::kSend;
  bool required = false;
  bool force_new = false;
  bool sensitive = false;
  UserTakeFn take = nullptr;           // null: FreeIPA never shows it
  const char* clears = nullptr;    // the attribute kClearEmpty clears
};

#define QM_BOTH(member) &TryPutInto<&UserAddOptionalArgs::member, UserAddOptionalArgs>, \
                        &TryPutInto<&UserModOptionalArgs::member, UserModOptionalArgs>
#define QM_TAKE(member) &Take<&::freeipa::User::member, ::freeipa::User>
// The fields between the update rule and the server's value, at their defaults.
#define QM_TAKEN(member) false, false, false, QM_TAKE(member)
#define QM_SENT(member) OnUpdate::kSend, QM_TAKEN(member)

constexpr const char* kPrincipalExpiration =
    "Kerberos principal expiration [RFC3339](https://datatracker.ietf.org/doc/html/rfc3339#section-5.8) format "
    "(see [RFC3339 time string](https://datatracker.ietf.org/doc/html/rfc3339#section-5.8) e.g., "
    "`YYYY-MM-DDTHH:MM:SSZ`)";
constexpr const char* kPasswordExpiration =
    "User password expiration [RFC3339](https://datatracker.ietf.org/doc/html/rfc3339#section-5.8) format "
    "(see [RFC3339 time string](https://datatracker.ietf.org/doc/html/rfc3339#section-5.8) e.g., "
    "`YYYY-MM-DDTHH:MM:SSZ`)";

// Attribute, FreeIPA keyword (through the record member) and update rule.
// The two expirations stay in this order: the principal's is parsed first.
const std::vector<UserAttribute>& UserAttributes() {
  static const std::vector<UserAttribute> attributes = {
      {"first_name", ValueType::kString, "First name", nullptr,
       &TryPutInto<&UserModOptionalArgs::Givenname, UserModOptionalArgs>, OnUpdate::kSend, true, false, false,
       QM_TAKE(Givenname)},
      {"last_name", ValueType::kString, "Last name", nullptr,
       &TryPutInto<&UserModOptionalArgs::Sn, UserModOptionalArgs>, OnUpdate::kSend, true, false, false, QM_TAKE(Sn)},
      {"name", ValueType::kString, "UID", &TryPutInto<&UserAddOptionalArgs::UID, UserAddOptionalArgs>, nullptr,
       OnUpdate::kSend, true, true, false, QM_TAKE(UID)},
      {"full_name", ValueType::kString, "Full name", QM_BOTH(Cn), OnUpdate::kSkipEmpty, QM_TAKEN(Cn)},
      {"display_name", ValueType::kString, "Display name", QM_BOTH(Displayname), QM_SENT(Displayname)},
      {"initials", ValueType::kString, "Initials", QM_BOTH(Initials), QM_SENT(Initials)},
      {"home_directory", ValueType::kString, "Home directory", QM_BOTH(Homedirectory), OnUpdate::kSkipEmpty,
       QM_TAKEN(Homedirectory)},
      {"gecos", ValueType::kString, "GECOS", QM_BOTH(Gecos), QM_SENT(Gecos)},
      // Not required by FreeIPA: removing it from the configuration clears it.
      {"login_shell", ValueType::kString, "Login shell", QM_BOTH(Loginshell), QM_SENT(Loginshell)},
      {"krb_principal_name", ValueType::kStringList, "Principal alias", QM_BOTH(Krbprincipalname),
       OnUpdate::kSkipEmptyList, QM_TAKEN(Krbprincipalname)},
      {"krb_principal_expiration", ValueType::kString, kPrincipalExpiration, QM_BOTH(Krbprincipalexpiration),
       OnUpdate::kClearEmpty, QM_TAKEN(Krbprincipalexpiration), "krbprincipalexpiration"},
      {"krb_password_expiration", ValueType::kString, kPasswordExpiration, QM_BOTH(Krbpasswordexpiration),
       OnUpdate::kClearEmpty, QM_TAKEN(Krbpasswordexpiration), "krbpasswordexpiration"},
      {"userpassword", ValueType::kString, "Prompt to set the user password", QM_BOTH(Userpassword),
       OnUpdate::kSetOnly, false, false, true},
      {"email_address", ValueType::kStringList, "Email address", QM_BOTH(Mail), QM_SENT(Mail)},
      {"telephone_numbers", ValueType::kStringList, "Telephone Number", QM_BOTH(Telephonenumber),
       QM_SENT(Telephonenumber)},
      {"mobile_numbers", ValueType::kStringList, "Mobile Telephone Number", QM_BOTH(Mobile), QM_SENT(Mobile)},
      {"random_password", ValueType::kBool, "Generate a random user password", QM_BOTH(Random),
       OnUpdate::kSetOnly},
      {"uid_number", ValueType::kInt, "User ID Number (system will assign one if not provided)", QM_BOTH(Uidnumber),
       OnUpdate::kSkipZero, QM_TAKEN(Uidnumber)},
      {"gid_number", ValueType::kInt, "Group ID Number", QM_BOTH(Gidnumber), OnUpdate::kSkipZero,
       QM_TAKEN(Gidnumber)},
      {"street_address", ValueType::kString, "Street address", QM_BOTH(Street), QM_SENT(Street)},
      {"city", ValueType::kString, "City", QM_BOTH(L), QM_SENT(L)},
      {"province", ValueType::kString, "State/Province", QM_BOTH(St), QM_SENT(St)},
      {"postal_code", ValueType::kString, "ZIP code", QM_BOTH(Postalcode), QM_SENT(Postalcode)},
      {"organisation_unit", ValueType::kString, "Org. Unit", QM_BOTH(Ou), QM_SENT(Ou)},
      {"job_title", ValueType::kString, "Job Title", QM_BOTH(Title), QM_SENT(Title)},
      // Changed by ChangeManager, not by user_mod.
      {"manager", ValueType::kString, "Manager", &TryPutInto<&UserAddOptionalArgs::Manager, UserAddOptionalArgs>,
       nullptr, OnUpdate::kSend, false, false, false, &TakeManager},
      {"employee_number", ValueType::kString, "Employee Number", QM_BOTH(Employeenumber), QM_SENT(Employeenumber)},
      {"employee_type", ValueType::kString, "Employee Type", QM_BOTH(Employeetype), QM_SENT(Employeetype)},
      {"preferred_language", ValueType::kString, "Preferred Language", QM_BOTH(Preferredlanguage),
       QM_SENT(Preferredlanguage)},
      {"account_disabled", ValueType::kBool, "Account disabled", QM_BOTH(Nsaccountlock), QM_SENT(Nsaccountlock)},
      {"ssh_public_key", ValueType::kStringList, "SSH public key", QM_BOTH(Ipasshpubkey), QM_SENT(Ipasshpubkey)},
      {"car_license", ValueType::kStringList, "Car License", QM_BOTH(Carlicense), QM_SENT(Carlicense)},
      {"userclass", ValueType::kStringList,
       "User category (semantics placed on this attribute are for local interpretation)", QM_BOTH(Userclass),
       QM_SENT(Userclass)},
  };
  return attributes;
}

#undef QM_BOTH
#undef QM_TAKE
#undef QM_TAKEN
#undef QM_SENT

// Copies one attribute into an argument record; a time text that does not
// parse fails with the attribute's own message.
template <class Args>
tf::Diagnostics Copy(const UserAttribute& a, TryPutFn<Args> put, Args& args, const FieldValue& value) {
  ::freeipa::Status status = put(args, value);
  if (status.ok()) return {};
  return Failure(std::string("The ") + a.key + " timestamp could not be parsed as RFC3339: " + status.ToString());
}

const UserAttribute& PasswordExpiration() {
  static const UserAttribute& attribute = *std::find_if(
      UserAttributes().begin(), UserAttributes().end(),
      [](const UserAttribute& a) { return std::string_view(a.key) == "krb_password_expiration"; });
  return attribute;
}

bool Skipped(const UserAttribute& a, const FieldValue& value) {
  switch (a.on_update) {
    case OnUpdate::kSend:
      return false;
    case OnUpdate::kSkipEmpty:
      return value.as_string().empty();
    case OnUpdate::kClearEmpty:
      return false;
    case OnUpdate::kSkipZero:
      return value.as_int() == 0;
    case OnUpdate::kSkipEmptyList:
      return value.as_list().empty();
    case OnUpdate::kSetOnly:
      return a.type == ValueType::kBool ? !value.as_bool() : value.as_string().empty();
  }
  return false;
}

// The login name: "name" when the record has it, else the identifier (after
// an import).
std::string UserName(const legacy::ResourceData& d) {
  auto name = d.GetOkExists("name");
  return name.ok ? name.value.as_string() : d.Id();
}

// user_show and user_mod reach a user deleted with "preserve" too: moved out
// of its groups, disabled and without credentials, it is not the configured
// user any more.
bool Preserved(const ::freeipa::User& user) { return user.Preserved.value_or(false); }

std::string PreservedDetail(const std::string& uid) {
  return "User " + uid +
         " was deleted with \"preserve\": Terraform no longer finds it active and plans to create it, "
         "which FreeIPA refuses while the preserved user exists. Restore it with user_undel "
         "(ipa user-undel) and import it, or delete it for good with user_del.";
}

// Only the configured manager changes: FreeIPA may hold others, set outside
// Terraform, which a user_mod of "manager" would replace. The new one goes
// in first, so a failure between the two calls leaves no user without a
// manager; a retry finds the old one gone or the new one there, which
// FreeIPA reports as no failure. `wrote`: a request of the update went
// through before.
tf::Diagnostics ChangeManager(legacy::ResourceData& d, ::freeipa::Client& client, const std::string& uid,
                              bool wrote) {
  auto [old_value, new_value] = d.GetChange("manager");
  const std::string from = old_value.as_string();
  const std::string to = new_value.as_string();
  if (::freeipa::SameIgnoringCase(from, to)) return {};
  auto refused = [](const std::vector<::freeipa::RefusedMember>& members, bool removing) {
    std::string names;
    for (const auto& m : members) {
      if (removing && ::freeipa::NotAMember(m)) continue;
      names += (names.empty() ? "" : "; ") + m.Name + ": " + m.Reason;
    }
    return names;
  };
  if (!to.empty()) {
    ::freeipa::UserAddManagerArgs args;
    ::freeipa::UserAddManagerOptionalArgs opt{.UID = uid, .User = std::vector<std::string>{to}};
    auto added = client.UserAddManager(&args, &opt);
    if (!added.ok()) return UpdateFailure(d, "Error update freeipa user: adding manager " + to, added.status(), wrote);
    if (auto names = refused(::freeipa::RefusedMembers(added->Failed), false); !names.empty()) {
      if (wrote) d.SettleAfterFailure();
      return Failure("Error update freeipa user: adding manager " + to + ": " + names);
    }
    wrote = true;
  }
  if (!from.empty()) {
    ::freeipa::UserRemoveManagerArgs args;
    ::freeipa::UserRemoveManagerOptionalArgs opt{.UID = uid, .User = std::vector<std::string>{from}};
    auto removed = client.UserRemoveManager(&args, &opt);
    if (!removed.ok()) {
      return UpdateFailure(d, "Error update freeipa user: removing manager " + from, removed.status(), wrote);
    }
    if (auto names = refused(::freeipa::RefusedMembers(removed->Failed), true); !names.empty()) {
      if (wrote) d.SettleAfterFailure();
      return Failure("Error update freeipa user: removing manager " + from + ": " + names);
    }
  }
  return {};
}

// The read: a user gone, or kept only as a preserved user, leaves the state;
// after an import the server's values go into it.
tf::Diagnostics ReadUser(const legacy::Context& ctx, legacy::ResourceData& d, ::freeipa::Client& client) {
  ::freeipa::UserShowArgs args;
  ::freeipa::UserShowOptionalArgs opt;
  opt.All = true;
  opt.UID = UserName(d);
  if (!d.GetOkExists("name").ok) d.Set("name", d.Id());
  ctx.log.Print("[DEBUG] Read freeipa user " + d.Id());
  auto shown = client.UserShow(&args, &opt);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure("Error reading freeipa user", shown.status());
    d.SetId("");
    ctx.log.Print("[DEBUG] User not found");
    return {};
  }
  ctx.log.Print("[DEBUG] Read freeipa user " + shown->Result.UID);
  if (Preserved(shown->Result)) {
    d.SetId("");
    ctx.log.Print("[DEBUG] User preserved");
    tf::Diagnostics diags;
    diags.add_warning("Preserved user", PreservedDetail(*opt.UID));
    return diags;
  }
  // The import left only the name: the server's values go into the state,
  // so the plan shows each one the configuration would change, except what
  // FreeIPA filled in on the add and what it does not hold, which stay
  // null as a configuration that never named them left them. Later reads
  // keep what the configuration said, but for what a failed update left
  // to settle, which they take as the server holds it.
  std::optional<UserAddDefaults> defaults;
  if (d.FirstReadAfterImport()) {
    auto fetched = FetchUserAddDefaults(client);
    if (!fetched.ok()) return Failure("Error reading freeipa user", fetched.status());
    defaults = std::move(*fetched);
  }
  for (const UserAttribute& a : UserAttributes()) {
    if (!a.take || !d.ReadsServerValue(a.key)) continue;
    FieldValue value = a.take(shown->Result);
    if (value.is_nil() || (defaults && FilledInByAdd(a.key, value, shown->Result, *defaults))) continue;
    d.Set(a.key, std::move(value));
  }
  return {};
}

}  // namespace

tf::Diagnostics resourceFreeIPADNSUserRead(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta);

tf::Diagnostics resourceFreeIPADNSUserCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                             const std::any& meta) {
  ctx.log.Print("[DEBUG] Creating freeipa user");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::UserAddArgs args{.Givenname = d.GetOk("first_name").value.as_string(),
                              .Sn = d.GetOk("last_name").value.as_string()};
  UserAddOptionalArgs opt;
  for (const UserAttribute& a : UserAttributes()) {
    auto set = d.GetOkExists(a.key);
    if (!a.add || !set.ok) continue;
    if (a.on_update == OnUpdate::kSkipEmptyList && Skipped(a, set.value)) continue;
    diags = Copy(a, a.add, opt, set.value);
    if (diags.has_error()) return diags;
  }
  const std::string uid = d.GetOk("name").value.as_string();
  ::freeipa::UserShowArgs show_args;
  ::freeipa::UserShowOptionalArgs show_opt{.UID = uid, .NoMembers = true};
  auto added = ::freeipa::AddIfAbsent(
      {"user", uid}, [&] { return client->UserShow(&show_args, &show_opt); },
      [&] { return client->UserAdd(&args, &opt); });
  if (!added.ok()) {
    return CreateFailure(d, d.GetOk("name").value.as_string(), "Error creating freeipa user", added.status());
  }
  // A password FreeIPA generated is not kept. Numbers it assigned are: a
  // later plan that changes one shows the number it replaces.
  d.SetId(d.GetOk("name").value.as_string());
  for (const auto& [key, assigned] : {std::pair{"uid_number", added->Result.Uidnumber},
                                      std::pair{"gid_number", added->Result.Gidnumber}}) {
    if (assigned && !d.GetOkExists(key).ok) d.Set(key, *assigned);
  }
  if (::freeipa::SetsPassword(opt) && opt.Krbpasswordexpiration) {
    // The user exists with its password expired; Terraform keeps it tainted.
    ::freeipa::Status kept = ::freeipa::SendPasswordExpiration(*client, uid, *opt.Krbpasswordexpiration);
    if (!kept.ok()) return Failure("Error creating freeipa user", kept);
  }
  return resourceFreeIPADNSUserRead(ctx, d, meta);
}

tf::Diagnostics resourceFreeIPADNSUserRead(const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
  ctx.log.Print("[DEBUG] Read freeipa user");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  return ReadUser(ctx, d, *client);
}

tf::Diagnostics resourceFreeIPADNSUserUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                             const std::any& meta) {
  ctx.log.Print("[DEBUG] Update freeipa user");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::UserModArgs args;
  UserModOptionalArgs opt;
  opt.UID = UserName(d);
  bool changed = false;
  // A configured password is always sent: no read can tell whether the
  // user holds exactly it.
  const bool manager_changed = d.HasChange("manager");
  for (const UserAttribute& a : UserAttributes()) {
    if (!a.mod || !d.HasChange(a.key)) continue;
    auto set = d.GetOkExists(a.key);
    if (!set.ok || Skipped(a, set.value)) continue;
    changed = true;
    if (a.on_update == OnUpdate::kClearEmpty && set.value.as_string().empty()) {
      if (!opt.Setattr) opt.Setattr.emplace();
      opt.Setattr->push_back(std::string(a.clears) + "=");
      continue;
    }
    diags = Copy(a, a.mod, opt, set.value);
    if (diags.has_error()) return diags;
  }
  // A new password expires at once, over any expiration sent beside it:
  // the configured one follows in a modify of its own.
  UserModOptionalArgs expiration_after;
  if (::freeipa::SetsPassword(opt)) {
    if (auto expiration = d.GetOk("krb_password_expiration"); expiration.ok) {
      diags = Copy(PasswordExpiration(), PasswordExpiration().mod, expiration_after, expiration.value);
      if (diags.has_error()) return diags;
    }
  }
  // Whether a request went through: a later failure settles what it changed.
  bool wrote = false;
  if (changed) {
    auto modified = client->UserMod(&args, &opt);
    if (!modified.ok()) {
      if (!IsEmptyModlist(modified.status())) return UpdateFailure(d, "Error update freeipa user", modified.status());
      ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
    } else if (Preserved(modified->Result)) {
      return Failure("Error update freeipa user: " + PreservedDetail(*opt.UID));
    } else {
      wrote = true;
    }
  }
  if (expiration_after.Krbpasswordexpiration) {
    ::freeipa::Status kept =
        ::freeipa::SendPasswordExpiration(*client, *opt.UID, *expiration_after.Krbpasswordexpiration);
    if (!kept.ok()) return UpdateFailure(d, "Error update freeipa user", kept, wrote);
  }
  if (manager_changed) {
    diags = ChangeManager(d, *client, *opt.UID, wrote);
    if (diags.has_error()) return diags;
    wrote = true;
  }
  // A user found preserved here fails the update: the state keeps the user
  // until the next refresh drops it, as Terraform expects of an update.
  ctx.log.Print("[DEBUG] Read freeipa user");
  const std::string id = d.Id();
  diags = ClosingRead(d, wrote, ReadUser(ctx, d, *client));
  if (d.Id().empty() && !diags.has_error()) {
    d.SetId(id);
    tf::Diagnostics failed = Failure("Error update freeipa user: user " + *opt.UID + " is no longer active");
    failed.append(diags);
    return failed;
  }
  return diags;
}

tf::Diagnostics resourceFreeIPADNSUserDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                             const std::any& meta) {
  ctx.log.Print("[DEBUG] Delete freeipa user");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::UserDelArgs args;
  ::freeipa::UserDelOptionalArgs opt;
  opt.UID = std::vector<std::string>{UserName(d)};
  auto deleted = client->UserDel(&args, &opt);
  if (!deleted.ok()) {
    // A user already gone is what the delete wanted.
    if (!IsNotFound(deleted.status())) return Failure("Error delete freeipa user", deleted.status());
    ctx.log.Print("[DEBUG] User not found");
  }
  d.SetId("");
  return {};
}

legacy::Resource resourceFreeIPAUser() {
  legacy::Resource r;
  for (const UserAttribute& a : UserAttributes()) {
    r.schema[a.key] = {.type = a.type,
                       .required = a.required,
                       .optional = !a.required,
                       .force_new = a.force_new,
                       .sensitive = a.sensitive,
                       .description = a.description,
                       .kept_when_removed = a.on_update == OnUpdate::kSkipEmpty ||
                                            a.on_update == OnUpdate::kSkipZero ||
                                            a.on_update == OnUpdate::kSkipEmptyList};
  }
  r.schema["name"].same_object = SameNameIgnoringCase;
  // Values FreeIPA takes as the ones the state holds: a manager it finds
  // without case (after an import, the name as it stores it), a time at
  // another offset. The plan keeps the state's and sends nothing.
  r.schema["manager"].same_value = [](const std::string& state, const std::string& configured) {
    return ::freeipa::SameIgnoringCase(state, configured);
  };
  for (const char* key : {"krb_principal_expiration", "krb_password_expiration"}) {
    r.schema[key].same_value = [](const std::string& state, const std::string& configured) {
      return ::freeipa::SameInstant(state, configured);
    };
  }
  r.create = resourceFreeIPADNSUserCreate;
  r.read = resourceFreeIPADNSUserRead;
  r.update = resourceFreeIPADNSUserUpdate;
  r.destroy = resourceFreeIPADNSUserDelete;
  r.importer = ImporterExpecting("the user's login, such as \"jdoe\"");
  return r;
}

}  // namespace quillmoss::legacyipa
