// FreeIPA's password plug-in writes a user's password expiration after the
// add or modify that set a password, over any expiration the same call
// sent, and a password an administrator sets expires at once (so that the
// account changes it at its next login). An expiration meant to hold goes in
// a modify of its own, after the password.
#pragma once

#include <string>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/status.h"

namespace freeipa {

// Whether an add's or a modify's options set a password, given or
// generated (an empty one removes it).
template <class Options>
bool SetsPassword(const Options& opt) {
  return (opt.Userpassword.has_value() && !opt.Userpassword->empty()) || opt.Random.value_or(false);
}

// Sends `expiration` for user `uid` in a user_mod of its own. An
// EmptyModlist answer (the user holds it already: a retry after a lost
// reply) is no failure.
inline Status SendPasswordExpiration(const Client& client, const std::string& uid, const Time& expiration) {
  UserModArgs args;
  UserModOptionalArgs opt{.UID = uid, .Krbpasswordexpiration = expiration};
  auto res = client.UserMod(&args, &opt);
  if (res.ok() || IsEmptyModlist(res.status())) return {};
  return Status::Wrap("setting the password expiration after the password", res.status());
}

}  // namespace freeipa
