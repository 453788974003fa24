/*
 * Tells values that the server supplied by itself from values somebody chose. FetchUserAddDefaults
 * gets the server's settings and notes the time; FilledInByAdd rebuilds the expected value from
 * the user and those settings and compares. Only values are compared, so a chosen value equal to
 * the default counts as filled in.
 */
#include "quillmoss/freeipa/user_add_defaults.h"

#include "freeipa/user_initials.h"

namespace quillmoss::legacyipa {

namespace {

// posixpath.join(root, name).
std::string JoinPath(const std::string& root, const std::string& name) {
  // "/home" and "jdoe" give "/home/jdoe"; "/home/" gets no second slash.
  if (root.empty() || root.back() == '/') return root + name;
  return root + "/" + name;
}

std::string Realm(const ::freeipa::User& user) {
  if (!user.Krbcanonicalname) return "";
  const std::string canonical(*user.Krbcanonicalname);
  const size_t at = canonical.rfind('@');
  return at == std::string::npos ? "" : canonical.substr(at + 1);
}

bool InFuture(const legacy::FieldValue& value, const UserAddDefaults& defaults) {
  auto when = ::freeipa::Time::ParseRFC3339(value.as_string());
  // Text that does not parse counts as future, so it is never dismissed as the server's own date.
  if (!when.ok()) return true;
  return when->Unix() > std::chrono::duration_cast<std::chrono::seconds>(defaults.read_at.time_since_epoch()).count();
}

}  // namespace

::freeipa::Result<UserAddDefaults> FetchUserAddDefaults(const ::freeipa::Client& client) {
  ::freeipa::ConfigShowArgs config_args;
  auto config = client.ConfigShow(&config_args);
  if (!config.ok()) return config.status();
  UserAddDefaults out{.login_shell = config->Result.Ipadefaultloginshell,
                      .homes_root = config->Result.Ipahomesrootdir,
                      .mail_domain = config->Result.Ipadefaultemaildomain
                                         ? std::string(*config->Result.Ipadefaultemaildomain)
                                         : std::string()};
  out.read_at = std::chrono::system_clock::now();
  return out;
}

bool FilledInByAdd(const std::string& key, const legacy::FieldValue& value, const ::freeipa::User& user,
                   const UserAddDefaults& defaults) {
  const std::string given = user.Givenname ? std::string(*user.Givenname) : std::string();
  const std::string full = given + " " + user.Sn;
  if (key == "full_name" || key == "display_name" || key == "gecos") return value.as_string() == full;
  if (key == "initials") return value.as_string() == ::freeipa::DefaultInitials(given, user.Sn);
  if (key == "home_directory") return value.as_string() == JoinPath(defaults.homes_root, user.UID);
  if (key == "login_shell") return value.as_string() == defaults.login_shell;
  if (key == "krb_principal_name") {
    return value.as_list() == std::vector<std::string>{user.UID + "@" + Realm(user)};
  }
  if (key == "email_address") {
    // Without this check an empty domain would be compared as "jdoe@".
    return !defaults.mail_domain.empty() &&
           value.as_list() == std::vector<std::string>{user.UID + "@" + defaults.mail_domain};
  }
  // A password an administrator sets expires at once: FreeIPA dates it to
  // the change. A configured expiration lies ahead.
  if (key == "krb_password_expiration") return user.HasPassword.value_or(false) && !InFuture(value, defaults);
  // Any other attribute is never taken for a default.
  return false;
}

}  // namespace quillmoss::legacyipa
