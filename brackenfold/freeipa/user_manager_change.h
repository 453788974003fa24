// A change of the one manager the user resource holds, made with
// user_add_manager and user_remove_manager: FreeIPA may hold other
// managers, set outside Terraform, which a user_mod of "manager" would
// replace.
#pragma once

#include <string>

#include "freeipa/client.h"

namespace brackenfold {

// Adds `to`, then removes `from` (an empty name: none). The new one goes in
// first, so a failure between the two calls leaves no user without a
// manager; a retry finds the new one there or the old one gone, which is no
// failure. Names that differ only in case name one user: nothing is sent.
freeipa::Status ChangeManager(const freeipa::Client& client, const std::string& uid, const std::string& from,
                              const std::string& to);

}  // namespace brackenfold
