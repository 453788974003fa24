// The attributes whose planned change truthfully sends nothing to FreeIPA,
// each with its reason: the end-to-end kit's check that a planned change
// reaches the server (testing/kit/planned_change_check.h) passes them.
#pragma once

#include <vector>

#include "testing/kit/planned_change_check.h"

namespace e2e {

const std::vector<testkit::NoOpAllowance>& NoOpAllowances();

}  // namespace e2e
