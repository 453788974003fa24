// The hosts allowed to manage a host, brought from what FreeIPA holds to
// what the plan asks for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "freeipa/failed_operations.h"
#include "freeipa/member_keys.h"
#include "plugin/framework/context.h"
#include "plugin/framework/private_state.h"
#include "plugin/value/diagnostics.h"
#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

// Where a host's private state keeps what each short manager name of its
// state stood for when FreeIPA stored it (MemberKeys::StoredJson), while
// the name is in the state.
inline constexpr const char* kStoredManagersKey = "stored_manager_names";

// One operation's manager names keyed as FreeIPA stores them: a short name
// ("bastion") by the host it stood for when it was stored (kept in
// `private_state`), else by the one host the server finds for it, asked
// once.
freeipa::MemberKeys ManagerKeys(const fw::Context& ctx, const Provider& provider,
                                const fw::PrivateState& private_state);

// Removes the hosts only in `current`, naming each as it was stored, then
// adds those only in `desired`; the add is not sent when the removal
// failed. Names compare by the host they name (`keys`): a respelt name is
// neither added nor removed, and a short name that finds no single host
// fails the call before anything is sent.
tf::Diagnostics updateManagedByHosts(const fw::Context& ctx, const Provider& provider, freeipa::MemberKeys& keys,
                                     const std::string& fqdn, const std::vector<std::string>& current,
                                     const std::vector<std::string>& desired);

// The names of `names` whose host `others` lacks, one per host, ascending;
// the first failed lookup is the error.
freeipa::Result<std::vector<std::string>> HostsMissingFrom(freeipa::MemberKeys& keys,
                                                           const std::vector<std::string>& names,
                                                           const std::vector<std::string>& others);

// The hosts FreeIPA holds (`held`, its names) as the state spells them:
// each name of `known` that names a held host, then the held hosts no
// known name names, as FreeIPA names them. A known short name that finds
// no single host names none, with a warning; a lookup without an answer
// is an error, and nullopt.
std::optional<std::vector<std::string>> HeldInKnownSpelling(freeipa::MemberKeys& keys,
                                                            const std::vector<std::string>& held,
                                                            const std::vector<std::string>& known,
                                                            tf::Diagnostics& diags);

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
