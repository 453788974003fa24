// DNS names as the DNS types meet them: FreeIPA's DNS-name objects in
// replies, and whether two spellings name the same zone.
#pragma once

#include <optional>
#include <string>

#include "freeipa/json.h"
#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// The name in a reply member of DNS-name objects. A member in another form
// is a "Client Error" saying which `member` it was; nothing is returned.
std::optional<std::string> DnsName(const freeipa::Json& member, const std::string& member_name,
                                   tf::Diagnostics& diags);

// The reverse zone FreeIPA derives from a network ("192.0.2.0/24"; a bare
// address counts as /24 or /64); nothing for text that is no network.
std::optional<std::string> ReverseZoneName(const std::string& network);

// Whether the configured zone name (a domain, or a network for a reverse
// zone) names the zone `server_name`: case and the final dot do not count.
bool NamesZone(const std::string& configured, const std::string& server_name);

}  // namespace brackenfold
