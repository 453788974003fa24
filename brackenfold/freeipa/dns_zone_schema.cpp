/*
 * Looks up the description text of a DNS zone attribute by its key in a fixed table built at
 * compile time. The lookup changes no state and allocates nothing, so it can be called in any
 * order, including while a schema is being built. A key the table lacks yields an empty string, so
 * a mistyped key shows up only as a blank description.
 */
#include "brackenfold/freeipa/dns_zone_schema.h"

#include <array>
#include <utility>

namespace brackenfold {

// The returned pointer refers to a string literal, so it stays valid for the whole run and the
// caller must not free it.
const char* DnsZoneDescription(const std::string& key) {
  // The size must match the number of rows. A larger one would leave null pairs at the end, which
  // the loop would then compare with the key.
  static constexpr std::array<std::pair<const char*, const char*>, 24> kDescriptions{{
      {"id", "ID of the resource"},
      {"zone_name", "Zone name (FQDN)"},
      {"is_reverse_zone", "Allow create the reverse zone"},
      {"disable_zone", "Allow disabled the zone"},
      {"skip_overlap_check", "Force DNS zone creation even if it will overlap with an existing zone"},
      {"authoritative_nameserver", "Authoritative nameserver domain name"},
      {"skip_nameserver_check", "Force DNS zone creation even if nameserver is not resolvable"},
      {"admin_email_address", "Administrator e-mail address"},
      {"soa_serial_number", "SOA record serial number"},
      {"soa_refresh", "SOA record refresh time"},
      {"soa_retry", "SOA record retry time"},
      {"soa_expire", "SOA record expire time"},
      {"soa_minimum", "How long should negative responses be cached"},
      {"ttl", "Time to live for records at zone apex"},
      {"default_ttl", "Time to live for records without explicit TTL definition"},
      {"dynamic_updates", "Allow dynamic updates"},
      {"bind_update_policy", "BIND update policy"},
      {"allow_query", "Semicolon separated list of IP addresses or networks which are allowed to issue queries"},
      {"allow_transfer",
       "Semicolon separated list of IP addresses or networks which are allowed to transfer the zone"},
      {"zone_forwarders",
       "Per-zone forwarders. A custom port can be specified for each forwarder using a standard format IP_ADDRESS "
       "port PORT"},
      {"allow_prt_sync", "Allow synchronization of forward (A, AAAA) and reverse (PTR) records in the zone"},
      {"allow_inline_dnssec_signing", "Allow inline DNSSEC signing of records in the zone"},
      {"nsec3param_record", "NSEC3PARAM record for zone in format: hash_algorithm flags iterations salt"},
      {"computed_zone_name", "Real zone name compatible with ARPA (ie: `domain.tld.`)"},
  }};
  for (const auto& [k, text] : kDescriptions) {
    // This compares characters, not pointers, because key is a std::string; case matters.
    if (key == k) return text;
  }
  return "";
}

}  // namespace brackenfold
