// The definition self-check: mistakes in a provider's own tables, which
// are the provider developer's bug and not the user's.
#pragma once

#include <string>

#include "plugin/legacy/schema.h"

namespace legacy {

// Empty when the definition is sound; otherwise one line per mistake.
std::string CheckDefinition(const Provider& provider);

// The error Terraform is shown for a failed self-check.
tf::Diagnostic SelfCheckDiagnostic(const std::string& problems);

}  // namespace legacy
