// The show of an automember rule as the rule and its conditions read it.
#pragma once

#include <optional>

#include "freeipa/client.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/values.h"

namespace brackenfold {

// The rule named by `name` (or `id` after an import) and `type`. Missing:
// the resource leaves the state and nothing is returned; any other failure
// is reported and nothing is returned.
std::optional<freeipa::Automember> ShowAutomemberRule(const fw::Context& ctx, const freeipa::Client& client,
                                                      const fw::String& id, const fw::String& name,
                                                      const fw::String& type, fw::ReadResponse& resp);

}  // namespace brackenfold
