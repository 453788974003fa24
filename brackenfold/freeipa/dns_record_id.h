// The identifier of a DNS record resource: zone, record name in lower case,
// type and, when set, the set identifier, joined by "_".
#pragma once

#include <optional>
#include <string>

#include "freeipa/status.h"

namespace brackenfold {

struct DnsRecordId {
  std::string zone;
  std::string name;
  std::string type;
  std::optional<std::string> set_identifier;
};

std::string ComposeDnsRecordId(const DnsRecordId& id);

// Reads an identifier back for an import. Record names hold "_" ("_ldap._tcp")
// and zone names do not, so the zone ends at the first "_"; the name, lower
// case in the identifier, ends where a known type in upper case follows.
freeipa::Result<DnsRecordId> ParseDnsRecordId(const std::string& text);

}  // namespace brackenfold
