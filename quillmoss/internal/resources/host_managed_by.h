// The hosts allowed to manage a host, brought from what FreeIPA holds to
// what the plan asks for.
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/context.h"
#include "plugin/value/diagnostics.h"
#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

// Adds the names only in `desired`, then removes those only in `current`;
// the remove is sent even when the add failed. Both lists are sorted in
// place.
tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     std::vector<std::string>& current, std::vector<std::string>& desired);

// One command each. Names FreeIPA refuses are reported in its answer, not
// as a failure, and are not looked at.
tf::Diagnostics addManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                  const std::vector<std::string>& names);
tf::Diagnostics removeManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& names);

}  // namespace quillmoss
