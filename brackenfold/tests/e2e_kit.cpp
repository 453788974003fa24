/*
 * Tells the end-to-end tests where the provider binary is and how to address it.
 */
#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {

::e2e::Plugin Plugin() {
  return {.path = BRACKENFOLD_PATH, .address = "registry.terraform.io/orlenbay/freeipa", .protocol = 6};
}

}  // namespace brackenfold::e2e
