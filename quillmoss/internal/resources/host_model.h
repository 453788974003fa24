// The host as configuration, plan and state hold it, now and under the
// schema version 0 that older state was written with.
#pragma once

#include <array>

#include "plugin/framework/model.h"

namespace quillmoss {

struct HostModel {
  fw::String Fqdn;
  fw::String Description;
  fw::Bool Random;
  fw::String UserPassword;
  fw::String RandomPassword;
  fw::Set ManagedByHosts;
  fw::Bool Force;

  static constexpr auto Fields() {
    using F = fw::Field<HostModel>;
    using M = HostModel;
    return std::array{F{"fqdn", &M::Fqdn},
                      F{"description", &M::Description},
                      F{"random", &M::Random},
                      F{"userpassword", &M::UserPassword},
                      F{"randompassword", &M::RandomPassword},
                      F{"managedby_hosts", &M::ManagedByHosts},
                      F{"force", &M::Force}};
  }
};

// Version 0 had an "id" and no managed-by hosts.
struct HostModelV0 {
  fw::String ID;
  fw::String Fqdn;
  fw::String Description;
  fw::Bool Random;
  fw::String UserPassword;
  fw::String RandomPassword;
  fw::Bool Force;

  static constexpr auto Fields() {
    using F = fw::Field<HostModelV0>;
    using M = HostModelV0;
    return std::array{F{"id", &M::ID},
                      F{"fqdn", &M::Fqdn},
                      F{"description", &M::Description},
                      F{"random", &M::Random},
                      F{"userpassword", &M::UserPassword},
                      F{"randompassword", &M::RandomPassword},
                      F{"force", &M::Force}};
  }
};

}  // namespace quillmoss
