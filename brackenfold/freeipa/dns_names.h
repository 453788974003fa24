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

// Whether two DNS names are the same: case and the final dot do not count.
bool SameDnsName(const std::string& a, const std::string& b);

// The SOA mailbox name FreeIPA makes of an administrator address: an
// e-mail address becomes a DNS name, the dots of its local part escaped
// ("first.last@example.org" is "first\.last.example.org."); the name is
// made absolute.
std::string SoaMailboxName(const std::string& address);

// An address list ("allow_query") as FreeIPA stores it: elements without
// the blanks around them, addresses in canonical form, each ended by ";".
std::string NormalizedAddressList(const std::string& list);

// Whether two spellings name the same record of `zone`: a name relative to
// the zone and the same name made absolute, "@" and the zone's own name for
// the apex; case does not count.
bool SameRecordName(const std::string& a, const std::string& b, const std::string& zone);

}  // namespace brackenfold
