/*
 * Turns a record type's text into its enum value by a scan of a fixed table. The match is exact,
 * so "mx" or a type outside the table gives nothing; a new type needs its own row and array size.
 */
#include "freeipa/dns_record_type.h"

#include <array>
#include <utility>

namespace freeipa {

namespace {

constexpr std::array<std::pair<std::string_view, DnsRecordType>, 9> kTypeNames{{
    {"A", DnsRecordType::kA},
    {"AAAA", DnsRecordType::kAAAA},
    {"CNAME", DnsRecordType::kCNAME},
    {"MX", DnsRecordType::kMX},
    {"NS", DnsRecordType::kNS},
    {"PTR", DnsRecordType::kPTR},
    {"SRV", DnsRecordType::kSRV},
    {"SSHFP", DnsRecordType::kSSHFP},
    {"TXT", DnsRecordType::kTXT},
}};

}  // namespace

std::optional<DnsRecordType> ParseDnsRecordType(std::string_view text) {
  for (const auto& [name, type] : kTypeNames) {
    if (text == name) return type;
  }
  return std::nullopt;
}

}  // namespace freeipa
