// DNS names in FreeIPA's replies, read for the DNS types.
#pragma once

#include <optional>
#include <string>

#include "freeipa/json.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// The name in a reply member of DNS-name objects. A member in another form
// is a "Client Error" saying which `member` it was; nothing is returned.
std::optional<std::string> DnsName(const freeipa::Json& member, const std::string& member_name,
                                   tf::Diagnostics& diags);

}  // namespace brackenfold
