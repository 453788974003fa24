// An administrator's hand on the simulator for the configured-names table:
// the actions a row takes outside Terraform, and what a parent holds.
#pragma once

#include <string>
#include <vector>

#include "testing/cli/name_rows.h"
#include "testing/e2e/e2e_kit.h"

namespace names {

// Runs `action` on the parent `parent` of `list`; "" or FreeIPA's refusal.
std::string RunAdmin(const e2e::Sim& sim, List list, const std::string& parent, const AdminAction& action);

// Every member and external value the parent holds, tagged as the model
// tags them ("group:devs", "externaluser:devs"), sorted; a failed show
// gives one text saying why.
std::vector<std::string> RuleHolds(const e2e::Sim& sim, List list, const std::string& parent);

}  // namespace names
