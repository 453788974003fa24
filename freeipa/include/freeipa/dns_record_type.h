// The DNS record types both providers manage, and the member that carries
// each type's values: the record commands' options and the record entity
// name it alike ("A" is kept in Arecord).
#pragma once

#include <optional>
#include <string_view>

namespace freeipa {

enum class DnsRecordType { kA, kAAAA, kCNAME, kMX, kNS, kPTR, kSRV, kSSHFP, kTXT };

// The types' names, for texts that list them.
inline constexpr std::string_view kDnsRecordTypeNames = "A, AAAA, CNAME, MX, NS, PTR, SRV, SSHFP, TXT";

// The type a text names, matched as written: "a" names none.
std::optional<DnsRecordType> ParseDnsRecordType(std::string_view text);

// The member of `r` that carries the values of the type `text` names; null
// for a text that names none.
template <class Record>
auto DnsRecordValues(Record& r, std::string_view text) -> decltype(&r.Arecord) {
  auto type = ParseDnsRecordType(text);
  if (!type) return nullptr;
  switch (*type) {
    case DnsRecordType::kA:
      return &r.Arecord;
    case DnsRecordType::kAAAA:
      return &r.Aaaarecord;
    case DnsRecordType::kCNAME:
      return &r.Cnamerecord;
    case DnsRecordType::kMX:
      return &r.Mxrecord;
    case DnsRecordType::kNS:
      return &r.Nsrecord;
    case DnsRecordType::kPTR:
      return &r.Ptrrecord;
    case DnsRecordType::kSRV:
      return &r.Srvrecord;
    case DnsRecordType::kSSHFP:
      return &r.Sshfprecord;
    case DnsRecordType::kTXT:
      return &r.Txtrecord;
  }
  return nullptr;
}

}  // namespace freeipa
