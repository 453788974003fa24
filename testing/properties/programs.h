// Both programs as the end-to-end kit runs them, so that one table can hold
// a row for every resource type of each.
#pragma once

#include <string>

#include "testing/e2e/e2e_kit.h"

namespace properties {

// brackenfold: protocol 6, trusting the simulator's CA file.
e2e::Plugin Brackenfold();
// quillmoss: protocol 5, two providers multiplexed; its framework half has
// no CA setting and reaches the simulator with verification off.
e2e::Plugin Quillmoss();

// "brackenfold" or "quillmoss", for row names.
std::string ProgramName(const e2e::Plugin& plugin);

}  // namespace properties
