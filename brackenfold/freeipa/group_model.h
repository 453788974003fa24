// The user group's attributes, as the resource holds them and the data
// source extends them, bound to group_add, group_mod and the Group entity.
#pragma once

#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "freeipa/client.h"

namespace brackenfold {

struct UserGroupModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::Int64 GidNumber;
  fw::Bool NonPosix;
  fw::Bool External;
  fw::List AddAttr;
  fw::List SetAttr;

  static constexpr auto Fields() {
    using M = UserGroupModel;
    using A = freeipa::GroupAddOptionalArgs;
    using O = freeipa::GroupModOptionalArgs;
    using E = freeipa::Group;
    using B = Binding<M, A, O, E>;
    return std::array{
        B::Plain("id", &M::Id),
        // FreeIPA stores the name in lower case: a configured name that
        // differs only in case is kept, or every plan would replace the group.
        B::Text("name", &M::Name, nullptr, nullptr, &E::Cn).Refreshed(RefreshRule::kUnlessSameIgnoringCase),
        B::Text("description", &M::Description, &A::Description, &O::Description, &E::Description),
        // FreeIPA assigns a GID and cannot clear it: the state holds the
        // server's, and a removed one stays.
        B::Int64("gid_number", &M::GidNumber, &A::Gidnumber, &O::Gidnumber, &E::Gidnumber).ServerValueKept(),
        // The kind is fixed at creation; the show does not report it.
        B::Bool("nonposix", &M::NonPosix, &A::Nonposix, nullptr, nullptr),
        B::Bool("external", &M::External, &A::External, nullptr, nullptr),
        B::List("addattr", &M::AddAttr, &A::Addattr, &O::Addattr, nullptr),
        B::List("setattr", &M::SetAttr, &A::Setattr, &O::Setattr, nullptr),
    };
  }
};

}  // namespace brackenfold
