// What user_add fills in by itself from the entry's own values and the
// server's settings (FreeIPA's baseuser.py defaults and user_add's
// pre-callback): the first read after an import takes a value only where
// the server's differs from it, so a user created without those attributes
// imports as it was created.
#pragma once

#include "brackenfold/freeipa/user_model.h"
#include "freeipa/client.h"

namespace brackenfold {

// The state the first read after an import adopted, with each value that
// equals what the add would have filled in from `user`'s names and login
// and `config` read as null; the full name and home directory, which the
// read leaves null, taken where they differ from it.
void KeepOnlyChosenValues(const freeipa::User& user, const freeipa::Config& config, UserModel& state);

}  // namespace brackenfold
