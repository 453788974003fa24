// An administrator's hand on the simulator for the configured-names table:
// the actions a row takes outside Terraform, and what a rule holds.
#pragma once

#include <string>
#include <vector>

#include "testing/cli/name_rows.h"
#include "testing/e2e/e2e_kit.h"

namespace names {

// Runs `action` on the rule `rule` of `list`; "" or FreeIPA's refusal.
std::string RunAdmin(const e2e::Sim& sim, List list, const std::string& rule, const AdminAction& action);

// Every member and external value the rule holds, tagged as the model tags
// them ("group:devs", "externaluser:devs"), sorted; a failed show gives one
// text saying why.
std::vector<std::string> RuleHolds(const e2e::Sim& sim, List list, const std::string& rule);

}  // namespace names
