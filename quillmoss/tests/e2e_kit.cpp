#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {

::e2e::Plugin Plugin() {
  // The framework half has no CA setting: it reaches the simulator with
  // verification off.
  return {.path = QUILLMOSS_PATH,
          .address = "registry.terraform.io/tarnwick/freeipa",
          .protocol = 5,
          .takes_ca_file = false};
}

}  // namespace quillmoss::e2e
