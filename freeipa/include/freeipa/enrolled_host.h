// A host enrolled as ipa-client-install leaves it: its one-time password is
// used up and it has its keys. FreeIPA then refuses a new one-time password
// or "random" on a modify (host.py, host_mod.pre_callback), while a password
// still staged may be reset, and an add of the host anew takes one.
// host_show reports "has_keytab" false whenever the host has a password, so
// the refusal is told from a show by "has_keytab".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace freeipa {

// Whether host_mod refuses a password for a host shown with these flags.
inline bool RefusesPassword(const std::optional<bool>& has_password, const std::optional<bool>& has_keytab) {
  return has_keytab.value_or(false) && !has_password.value_or(false);
}

// The plan's warning for a configuration that sets `attribute` (a one-time
// password, or the flag asking for a random one) on a host the last read
// found enrolled, in FreeIPA's words and with what to configure instead.
// A warning, not an error: the same plan call comes for an update in place,
// for a `-replace` (whose add takes the password) and for the plan that
// `terraform destroy` makes first, and a provider cannot tell them apart.
// `password_attributes` names both of the resource's attributes, as the
// configuration spells them.
inline constexpr const char* kEnrolledHostSummary = "Password cannot be set on enrolled host";
std::string EnrolledHostDetail(std::string_view fqdn, std::string_view attribute,
                               std::string_view password_attributes);

}  // namespace freeipa
