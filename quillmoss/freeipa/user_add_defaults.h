// What FreeIPA's user_add fills in for a value the add did not carry: from
// the entry's own names and login, and from the server's settings. The
// read after an import leaves such a value out of the state, as a
// configuration that never named it left it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "freeipa/client.h"
#include "plugin/legacy/field_value.h"

namespace quillmoss::legacyipa {

struct UserAddDefaults {
  std::string login_shell;
  std::string homes_root;
  std::string mail_domain;  // empty: no mail is filled in
  std::chrono::system_clock::time_point read_at;  // when these were fetched
};

// The server's settings, as user_add reads them.
::freeipa::Result<UserAddDefaults> FetchUserAddDefaults(const ::freeipa::Client& client);

// Whether `value` of the attribute `key` is what user_add would have filled
// in for `user` had the add not carried it.
bool FilledInByAdd(const std::string& key, const legacy::FieldValue& value, const ::freeipa::User& user,
                   const UserAddDefaults& defaults);

}  // namespace quillmoss::legacyipa
