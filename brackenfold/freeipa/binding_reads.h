// The walks of a binding table that read an entity into a model: the
// refresh, the first read after an import, the data source, and a data
// source's rows from its resource's (attribute_binding.h).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

#include "brackenfold/freeipa/binding_table.h"

namespace brackenfold {

// What a member the reply lacks means to a resource read.
enum class Absent : uint8_t {
  // Nothing: the reply need not hold it (a value only the add returns).
  kKeepsState,
  // The entry does not hold it (a show with "all": FreeIPA leaves out what
  // the entry lacks), so a value cleared outside Terraform reads as null and
  // the next plan restores it; a state holding FreeIPA's clearing value
  // ("", an empty list, false) means the same and stays.
  kCleared,
};

// Resource read: each row with a source takes the entity's value under its
// refresh rule; a member the reply lacks as `absent` says. A text the row's
// SameWhen finds naming the server's value stays as it is.
template <class Table, class M, class E>
void RefreshFrom(const Table& rows, const E& entity, M& state, tf::Diagnostics& diags,
                 Absent absent = Absent::kKeepsState) {
  using namespace binding_detail;
  for (const auto& row : rows) {
    WithValue(row, state, [&](auto& v, const auto& wire) {
      using V = std::decay_t<decltype(v)>;
      using T = typename std::decay_t<decltype(wire)>::Value;
      if (wire.from.empty() || !Takes(row.refresh, v)) return;
      auto server = wire.from.Read(entity, diags);
      if (!server) {
        if (absent == Absent::kCleared && !LeftByRemoval(row, v)) v = V::Null();
        return;
      }
      if constexpr (std::is_same_v<V, fw::Int32>) {
        Take(v, *server, row.key, diags);
      } else if constexpr (kIsTime<T>) {
        Take(v, *server, /*refresh=*/true);
      } else if constexpr (std::is_same_v<T, Texts>) {
        // A configured empty list of a kNeverEmptied row manages nothing.
        if (row.Has(kNeverEmptied) && v.IsKnown() && v.Elements().empty()) return;
        Take(v, *server, row.Has(kKeepPresent), row.same);
      } else if constexpr (std::is_same_v<T, std::string>) {
        if (row.refresh == RefreshRule::kUnlessSameIgnoringCase && v.IsKnown() &&
            SameIgnoringCase(v.ValueString(), *server)) {
          return;
        }
        if (row.same && v.IsKnown() && row.same(v.ValueString(), *server)) return;
        Take(v, *server);
      } else {
        Take(v, *server);
      }
    });
  }
}

// The first read after an import, whose state holds only what the id
// gave: each row with a source takes the server's value, so the plan shows
// every value the apply would change and a configuration that matches the
// server plans nothing. Left null, as after a create that did not
// configure them: rows a removal leaves on the server (kKeepWhenRemoved,
// kNeverEmptied: FreeIPA fills or requires them), kServerMaintained rows,
// lists others write too
// (kKeepPresent: which values are this resource's is not known), rows the
// type reads itself (kNever), and a server value that a removal would leave
// anyway (FreeIPA's clearing value, but a kServerValueKept row takes any). A
// value the type set already (a name from the id) stays.
template <class Table, class M, class E>
void AdoptFrom(const Table& rows, const E& entity, M& state, tf::Diagnostics& diags) {
  using namespace binding_detail;
  for (const auto& row : rows) {
    WithValue(row, state, [&](auto& v, const auto& wire) {
      using V = std::decay_t<decltype(v)>;
      if (wire.from.empty() || row.refresh == RefreshRule::kNever || !v.IsNull() ||
          row.Has(kKeepWhenRemoved | kNeverEmptied | kKeepPresent | kServerMaintained)) {
        return;
      }
      auto server = wire.from.Read(entity, diags);
      if (!server) return;
      TakeAsIs(row, v, *server, diags);
      if (LeftByRemoval(row, v)) v = V::Null();
    });
  }
}

// A resource read of a show with "all": the first after an import adopts
// the server's values (AdoptFrom), any other refreshes what the state holds
// and notices values cleared outside Terraform (RefreshFrom, kCleared).
template <class Table, class M, class E>
void ReadInto(const Table& rows, const E& entity, M& state, bool first_after_import, tf::Diagnostics& diags) {
  if (first_after_import) {
    AdoptFrom(rows, entity, state, diags);
  } else {
    RefreshFrom(rows, entity, state, diags, Absent::kCleared);
  }
}

// Data source: each row with a source takes the entity's value as it is,
// but a configured value of a kWhenNull row (the name looked up) stays.
template <class Table, class M, class E>
void FillFrom(const Table& rows, const E& entity, M& model, tf::Diagnostics& diags) {
  using namespace binding_detail;
  for (const auto& row : rows) {
    WithValue(row, model, [&](auto& v, const auto& wire) {
      if (wire.from.empty() || (row.refresh == RefreshRule::kWhenNull && !v.IsNull())) return;
      auto server = wire.from.Read(entity, diags);
      if (!server) return;
      TakeAsIs(row, v, *server, diags);
    });
  }
}

// A data source's rows from its resource's: the data-source model D extends
// the resource's model, the rows lose their arguments, and `omit` names the
// attributes the data source does not show.
template <class D, class Table>
auto ReadOnlyRows(const Table& rows, std::initializer_list<std::string_view> omit = {}) {
  using Row = std::decay_t<decltype(*std::begin(rows))>;
  using M = typename Row::Model;
  using E = typename Row::Entity;
  using Out = Binding<D, NoRecord, NoRecord, E>;
  static_assert(std::is_base_of_v<M, D>, "the data-source model extends the resource's");
  std::vector<Out> out;
  for (const auto& row : rows) {
    if (std::find(omit.begin(), omit.end(), row.key) != omit.end()) continue;
    Out o;
    o.key = row.key;
    std::visit([&](auto member) { o.member = binding_detail::ToDerived<D>(member); }, row.member);
    std::visit(
        [&](const auto& wire) {
          using WireT = std::decay_t<decltype(wire)>;
          if constexpr (std::is_same_v<WireT, std::monostate>) {
            o.wire = std::monostate{};
          } else {
            o.wire = Wire<NoRecord, NoRecord, E, typename WireT::Value>{nullptr, nullptr, wire.from};
          }
        },
        row.wire);
    o.refresh = row.refresh;
    out.push_back(o);
  }
  return out;
}

}  // namespace brackenfold
