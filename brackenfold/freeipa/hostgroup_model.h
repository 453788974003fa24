// The host group's attributes, as the resource holds them and the data
// source extends them, bound to hostgroup_add, hostgroup_mod and the
// Hostgroup entity.
#pragma once

#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "freeipa/client.h"

namespace brackenfold {

struct HostGroupModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;

  static constexpr auto Fields() {
    using M = HostGroupModel;
    using A = freeipa::HostgroupAddOptionalArgs;
    using O = freeipa::HostgroupModOptionalArgs;
    using E = freeipa::Hostgroup;
    using B = Binding<M, A, O, E>;
    return std::array{
        B::Plain("id", &M::Id),
        // FreeIPA stores the name in lower case. A configured name that
        // differs only in case is kept, or every plan would replace the
        // group and lose its members.
        B::Text("name", &M::Name, nullptr, nullptr, &E::Cn).Refreshed(RefreshRule::kUnlessSameIgnoringCase),
        B::Text("description", &M::Description, &A::Description, &O::Description, &E::Description),
    };
  }
};

}  // namespace brackenfold
