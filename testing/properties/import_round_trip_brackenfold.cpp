// brackenfold's rows of the import round trip.
#include "testing/properties/import_round_trip.h"
#include "testing/properties/programs.h"

namespace properties {

namespace {

// Whether a request for `method` since the log was cleared carried `option`.
bool Sent(const e2e::Sim& sim, const std::string& method, const std::string& option) {
  for (const auto& request : sim.Requests(method)) {
    const auto& params = request.as_object().at("params").as_array();
    if (params.size() > 1 && params[1].kind() == freeipa::Json::Kind::kObject &&
        params[1].as_object().contains(option)) {
      return true;
    }
  }
  return false;
}

std::string User(const std::string& extra) {
  return R"(
resource "freeipa_user" "u" {
  first_name = "John"
  last_name  = "Doe"
  name       = "jdoe"
)" + extra + "}\n";
}

}  // namespace

std::vector<ImportRow> BrackenfoldImportRows() {
  const e2e::Plugin bf = Brackenfold();
  return {
      // FreeIPA fills in display name, gecos, initials, cn, mail, home and
      // shell from the names and login; a password set weeks after the
      // import is sent.
      {.name = "brackenfold_user",
       .plugin = bf,
       .config = User(""),
       .address = "freeipa_user.u",
       .import_id = "jdoe",
       .later_config = User("  userpassword = \"Later-Pass-1\"\n"),
       .later_reached = [](const e2e::Sim& sim) { return Sent(sim, "user_mod", "userpassword"); }},
      // A configured password the user holds is taken as held in the
      // first apply run after the import, not sent again.
      {.name = "brackenfold_user_password",
       .plugin = bf,
       .config = User("  userpassword = \"First-Pass-1\"\n  city = \"Paris\"\n"),
       .address = "freeipa_user.u",
       .import_id = "jdoe",
       .unknowable = {"userpassword"}},
  };
}

}  // namespace properties
