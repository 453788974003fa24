// Model tables: a model is a plain struct of framework values, tied to the
// schema's attribute keys by one small table.
//
//   struct GroupModel {
//     fw::String name;
//     fw::Int64 gid;
//     static constexpr auto Fields() {
//       return std::array{fw::Field<GroupModel>{"cn", &GroupModel::name},
//                         fw::Field<GroupModel>{"gidnumber", &GroupModel::gid}};
//     }
//   };
//
// fw::Data::Get and Set walk the table; no per-attribute code is written.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plugin/framework/values.h"

namespace fw {

template <class M>
struct Field {
  using Member = std::variant<String M::*, Bool M::*, Int32 M::*, Int64 M::*, Number M::*, List M::*, Set M::*>;
  std::string_view key;
  Member member;
};

// A model whose type names its own table.
template <class M>
concept Model = requires {
  M::Fields();
};

// One member of one model instance, as the non-template code sees it.
using ValueRef = std::variant<String*, Bool*, Int32*, Int64*, Number*, List*, Set*>;
using ConstValueRef =
    std::variant<const String*, const Bool*, const Int32*, const Int64*, const Number*, const List*, const Set*>;
struct Slot {
  std::string_view key;
  ValueRef ref;
};
struct ConstSlot {
  std::string_view key;
  ConstValueRef ref;
};

template <class M, class Table>
std::vector<Slot> SlotsOf(const Table& fields, M& model) {
  std::vector<Slot> out;
  out.reserve(std::size(fields));
  for (const auto& f : fields) {
    std::visit([&](auto member) { out.push_back(Slot{f.key, &(model.*member)}); }, f.member);
  }
  return out;
}

template <class M, class Table>
std::vector<ConstSlot> SlotsOf(const Table& fields, const M& model) {
  std::vector<ConstSlot> out;
  out.reserve(std::size(fields));
  for (const auto& f : fields) {
    std::visit([&](auto member) { out.push_back(ConstSlot{f.key, &(model.*member)}); }, f.member);
  }
  return out;
}

// The model's natural text form, as Go's %v prints the record: each member's
// text form in table order, space-separated, in braces:
// {"host1" <null> ["a","b"] true}. Members named in `masked` show the log
// mask instead of their value (a null one stays <null>).
std::string SlotsText(std::span<const ConstSlot> slots, std::span<const std::string_view> masked);

template <Model M>
std::string ModelText(const M& model, std::initializer_list<std::string_view> masked = {}) {
  return SlotsText(SlotsOf(M::Fields(), model), std::span(masked.begin(), masked.size()));
}

}  // namespace fw
