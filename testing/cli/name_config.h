// The membership resources of both programs that name a sudo or HBAC
// rule's members, as a Terraform configuration writes them: brackenfold's
// list forms (each with an "identifier") and quillmoss's single forms.
#pragma once

#include <string>

#include "testing/cli/name_expectation.h"

namespace names {

// "freeipa_sudo_rule_user_membership"
std::string ResourceType(List list);
// brackenfold's list of `kind` ("users"); quillmoss's attribute is the
// member's tag (MemberAttribute: "user").
std::string ListAttribute(List list, Kind kind);

// The resource block of `declared` on the rule `rule`.
std::string ResourceBlock(Program program, List list, const std::string& rule, const Declared& declared);
// The import block of `imported`.
std::string ImportBlock(Program program, List list, const std::string& rule, const Imported& imported);

}  // namespace names
