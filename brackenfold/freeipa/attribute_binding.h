// One table per object ties each attribute to its model member, the
// argument of the add and of the modify command, and the entity member a
// read takes it from. Create, update, read and the data source walk the
// same rows:
//
//   using B = Binding<Model, HostgroupAddOptionalArgs, HostgroupModOptionalArgs, Hostgroup>;
//   static constexpr auto Fields() {
//     return std::array{B::Plain("id", &Model::Id),
//                       B::Text("name", &Model::Name, nullptr, nullptr, &Hostgroup::Cn)
//                           .Refreshed(RefreshRule::kUnlessSameIgnoringCase),
//                       B::Text("description", &Model::Description, &A::Description,
//                               &O::Description, &Hostgroup::Description)};
//   }
//
// The table is also the model's field table (each row has `key` and
// `member`), so fw::Data::Get and Set read and write the model through it.
// What a row cannot say stays in the type's own code, named. The rows are
// in binding_table.h, the walks that fill arguments in binding_writes.h and
// those that read an entity in binding_reads.h; the conversions the walks
// share are in attribute_binding_detail.h.
#pragma once

#include "brackenfold/freeipa/binding_reads.h"
#include "brackenfold/freeipa/binding_table.h"
#include "brackenfold/freeipa/binding_writes.h"
