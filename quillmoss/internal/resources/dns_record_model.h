// The DNS record resource's model, now and under schema version 0, and
// the record types it knows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/model.h"

namespace quillmoss {

struct DnsRecordModel {
  fw::String Name;
  fw::String ZoneName;
  fw::String Class;
  fw::String Type;
  fw::Int64 TTL;
  fw::Set Records;

  static constexpr auto Fields() {
    using F = fw::Field<DnsRecordModel>;
    using M = DnsRecordModel;
    return std::array{F{"idnsname", &M::Name}, F{"dnszoneidnsname", &M::ZoneName}, F{"dnsclass", &M::Class},
                      F{"type", &M::Type},     F{"dnsttl", &M::TTL},               F{"records", &M::Records}};
  }
};

// Version 0 had an "id".
struct DnsRecordModelV0 {
  fw::String ID;
  fw::String Name;
  fw::String ZoneName;
  fw::String Class;
  fw::String Type;
  fw::Int64 TTL;
  fw::Set Records;

  static constexpr auto Fields() {
    using F = fw::Field<DnsRecordModelV0>;
    using M = DnsRecordModelV0;
    return std::array{F{"id", &M::ID},         F{"idnsname", &M::Name}, F{"dnszoneidnsname", &M::ZoneName},
                      F{"dnsclass", &M::Class}, F{"type", &M::Type},     F{"dnsttl", &M::TTL},
                      F{"records", &M::Records}};
  }
};

// The member that carries a type's values; the record commands and the
// entity name them alike. Null for any other type text (the match is
// exact: "a" is not "A").
template <class Record>
auto RecordValues(Record& r, const std::string& type) -> decltype(&r.Arecord) {
  if (type == "A") return &r.Arecord;
  if (type == "AAAA") return &r.Aaaarecord;
  if (type == "CNAME") return &r.Cnamerecord;
  if (type == "MX") return &r.Mxrecord;
  if (type == "NS") return &r.Nsrecord;
  if (type == "PTR") return &r.Ptrrecord;
  if (type == "SRV") return &r.Srvrecord;
  if (type == "SSHFP") return &r.Sshfprecord;
  if (type == "TXT") return &r.Txtrecord;
  return nullptr;
}

}  // namespace quillmoss
