// What the user tests share: the simulator's view of a user, a user
// configuration, and a fixture whose passwords count as secrets.
#pragma once

#include <string>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {

inline freeipa::Result<freeipa::UserShowResult> ShowUser(const Sim& sim, const std::string& uid) {
  freeipa::UserShowArgs args;
  freeipa::UserShowOptionalArgs opt{.UID = uid, .All = true};
  return sim.Admin()->UserShow(&args, &opt);
}

// Deletes the user as `ipa user-del --preserve` does.
inline freeipa::Status PreserveUser(const Sim& sim, const std::string& uid) {
  freeipa::UserDelArgs args;
  freeipa::UserDelOptionalArgs opt{.UID = std::vector<std::string>{uid}, .Preserve = true};
  return sim.Admin()->UserDel(&args, &opt).status();
}

inline std::string UserConfig(const std::string& last_name, const std::string& extra,
                              const std::string& password = "UserPass-123") {
  return R"(
resource "freeipa_user" "u" {
  first_name   = "John"
  last_name    = ")" + last_name + R"("
  name         = "jdoe"
  userpassword = ")" + password + R"("
)" + extra + "}\n";
}

class UserTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    secrets.insert(secrets.end(), {"UserPass-123", "UserPass-456", "UserPass-789"});
  }
};

}  // namespace brackenfold::e2e
