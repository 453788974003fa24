// The DNS record resource's model, now and under schema version 0.
#pragma once

#include <array>

#include "plugin/framework/model.h"

namespace quillmoss {

// Ties attribute names in the Terraform schema to typed struct members: Fields() pairs a name with
// a member pointer, so code working from the table can reach a value without knowing the struct. A
// member without an entry there stays out of reach of such code.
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

  // These names must keep matching what version 0 states hold, even when the current model
  // changes.
  static constexpr auto Fields() {
    using F = fw::Field<DnsRecordModelV0>;
    using M = DnsRecordModelV0;
    return std::array{F{"id", &M::ID},         F{"idnsname", &M::Name}, F{"dnszoneidnsname", &M::ZoneName},
                      F{"dnsclass", &M::Class}, F{"type", &M::Type},     F{"dnsttl", &M::TTL},
                      F{"records", &M::Records}};
  }
};

}  // namespace quillmoss
