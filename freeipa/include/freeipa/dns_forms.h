// The forms FreeIPA stores DNS texts in, so that a caller can tell whether a
// configured spelling and what the server shows say the same thing.
#pragma once

#include <optional>
#include <string>

namespace freeipa {

// The reverse zone FreeIPA derives from a network ("192.0.2.0/24"; a bare
// address counts as /24 or /64); nothing for text that is no network.
std::optional<std::string> ReverseZoneName(const std::string& network);

// Whether a zone name lies under in-addr.arpa or ip6.arpa, as FreeIPA
// tells a reverse zone.
bool IsReverseZoneName(const std::string& zone);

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

// Whether two administrator addresses name one SOA mailbox, each spelt as
// an e-mail address or as FreeIPA's DNS name.
bool SameSoaMailbox(const std::string& a, const std::string& b);

// The mailbox FreeIPA gives a zone created without one, as it stores it:
// the name "hostmaster", relative to the zone.
std::string DefaultSoaMailbox();

// Whether a zone's stored mailbox is that default.
bool IsDefaultSoaMailbox(const std::string& stored);

// An address list ("allow_query") as FreeIPA stores it: elements without
// the blanks around them, addresses in canonical form, each ended by ";".
std::string NormalizedAddressList(const std::string& list);

// Whether two address lists are the same once FreeIPA has stored them.
bool SameAddressList(const std::string& a, const std::string& b);

// The address list that lets no one query or transfer a zone: what a zone
// configured disabled is added with, since FreeIPA adds every zone active.
inline constexpr const char* kNoAddresses = "none;";

// Whether an address list lets no one in.
bool ClosedAddressList(const std::string& list);

// Whether `policy` is the update policy FreeIPA gives a new zone named
// `zone` (self-updates of A, AAAA and SSHFP in a forward zone, PTR updates
// of the subdomain in a reverse one), for whichever realm it names.
bool IsDefaultUpdatePolicy(const std::string& policy, const std::string& zone);

// Whether two spellings name the same record of `zone`: a name relative to
// the zone and the same name made absolute, "@" and the zone's own name for
// the apex; case does not count.
bool SameRecordName(const std::string& a, const std::string& b, const std::string& zone);

}  // namespace freeipa
