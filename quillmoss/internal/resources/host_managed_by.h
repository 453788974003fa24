// The hosts allowed to manage a host, brought from what FreeIPA holds to
// what the plan asks for.
#pragma once

#include <string>
#include <vector>

#include "freeipa/failed_operations.h"
#include "plugin/framework/context.h"
#include "plugin/value/diagnostics.h"
#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

// Adds the hosts only in `desired`, then removes those only in `current`;
// the remove is sent even when the add failed. Hosts are compared as
// FreeIPA keys them, without case and final dot: a respelt name is neither
// added nor removed.
tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& current, const std::vector<std::string>& desired);

// The names of `names` whose host `others` lacks, one per host, ascending.
std::vector<std::string> HostsMissingFrom(const std::vector<std::string>& names,
                                          const std::vector<std::string>& others);

// The server's names, each in the spelling `known` gives the same host, so
// a configured spelling that FreeIPA lower-cased plans no change.
std::vector<std::string> InKnownSpelling(std::vector<std::string> held, const std::vector<std::string>& known);

// One command each. FreeIPA answers a name it refuses with success and
// the name in its "failed" report; such a name fails the call. A name
// already where it was asked to be (already a manager, or not one on
// removal) is no refusal.
tf::Diagnostics addManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                  const std::vector<std::string>& names);
tf::Diagnostics removeManagedByHosts(const fw::Context& ctx, const Provider& provider, const std::string& fqdn,
                                     const std::vector<std::string>& names);

// "FreeIPA refused <name>: <reason>; …" for the refused members of a
// report, or "" when there are none. `removing` also accepts "not a
// member" as done.
std::string DescribeRefusals(const freeipa::FailedOperations& failed, bool removing);

}  // namespace quillmoss
