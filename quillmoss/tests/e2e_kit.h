// The shared end-to-end kit, running quillmoss.
#pragma once

#include "testing/e2e/e2e_kit.h"

namespace quillmoss::e2e {

using ::e2e::HostRun;
using ::e2e::kAdmin;
using ::e2e::kAdminPassword;
using ::e2e::Sim;
using ::e2e::Workspace;

// quillmoss as the kit runs it: the one binary these tests start.
::e2e::Plugin Plugin();

class SimTest : public ::e2e::SimTest {
 protected:
  SimTest() : ::e2e::SimTest(Plugin()) {}
};

}  // namespace quillmoss::e2e
