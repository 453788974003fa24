// The membership resources of both programs that name the members of a
// sudo rule, an HBAC rule, a user group or a host group, as a Terraform
// configuration writes them: brackenfold's list forms (each with an
// "identifier") and quillmoss's single forms.
#pragma once

#include <string>

#include "testing/cli/name_oracle.h"

namespace names {

// "freeipa_sudo_rule_user_membership"
std::string ResourceType(List list);
// quillmoss's attribute of `kind` ("user", "runasgroup", "service");
// brackenfold's list is its plural ("users").
std::string SingleAttribute(List list, Kind kind);

// The resource block of `declared` on the rule `rule` (a gate: the sudo
// rule it names).
std::string ResourceBlock(Program program, List list, const std::string& rule, const Declared& declared);
// The import block of `imported`.
std::string ImportBlock(Program program, List list, const std::string& rule, const Imported& imported);

}  // namespace names
