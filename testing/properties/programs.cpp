/*
 * Describes the two provider plugins as launch settings for the end-to-end kit, and tells them
 * apart by path alone.
 */
#include "testing/properties/programs.h"

namespace properties {

e2e::Plugin Brackenfold() {
  return {.path = BRACKENFOLD_PATH, .address = "registry.terraform.io/orlenbay/freeipa", .protocol = 6};
}

e2e::Plugin Quillmoss() {
  return {.path = QUILLMOSS_PATH,
          .address = "registry.terraform.io/tarnwick/freeipa",
          .protocol = 5,
          .takes_ca_file = false};
}

// A plugin with a path other than Brackenfold's gets the name "quillmoss".
std::string ProgramName(const e2e::Plugin& plugin) {
  return plugin.path == Brackenfold().path ? "brackenfold" : "quillmoss";
}

}  // namespace properties
