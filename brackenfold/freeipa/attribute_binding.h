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
// What a row cannot say stays in the type's own code, named. The
// conversions the walks share are in attribute_binding_detail.h.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "brackenfold/freeipa/attribute_binding_detail.h"
#include "brackenfold/freeipa/convert.h"
#include "freeipa/clearable_integer.h"
#include "freeipa/member_names.h"
#include "freeipa/record_text.h"
#include "freeipa/time.h"
#include "plugin/framework/model.h"
#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// The record a row does not touch: data sources send no arguments, and some
// attributes are never read back.
struct NoRecord {};

// The compact member type a record uses for an optional T, if any.
struct NoCompactMember {};
template <class T>
struct CompactMember {
  using type = NoCompactMember;
};
template <>
struct CompactMember<std::string> {
  using type = freeipa::OptionalText;
};
template <>
struct CompactMember<Texts> {
  using type = freeipa::OptionalTexts;
};

// Where a read takes a value from: an optional or required member of the
// entity, or a hook that converts what FreeIPA sends (certificates,
// DNS-name objects) and reports, as an error in `diags`, what it cannot.
template <class E, class T>
struct Source {
  using Getter = std::optional<T> (*)(const E&, tf::Diagnostics&);
  using Compact = typename CompactMember<T>::type;

  constexpr Source() = default;
  constexpr Source(std::nullptr_t) {}
  constexpr Source(std::optional<T> E::*member) : from(member) {}
  constexpr Source(Compact E::*member) : from(member) {}
  constexpr Source(T E::*member) : from(member) {}
  constexpr Source(Getter getter) : from(getter) {}

  constexpr bool empty() const { return std::holds_alternative<std::monostate>(from); }
  std::optional<T> Read(const E& entity, tf::Diagnostics& diags) const {
    struct Visit {
      const E& entity;
      tf::Diagnostics& diags;
      std::optional<T> operator()(std::monostate) const { return std::nullopt; }
      std::optional<T> operator()(std::optional<T> E::*m) const { return m ? entity.*m : std::nullopt; }
      std::optional<T> operator()(Compact E::*m) const {
        if constexpr (std::is_same_v<Compact, NoCompactMember>) {
          return std::nullopt;
        } else {
          return m ? std::optional<T>(entity.*m) : std::nullopt;
        }
      }
      std::optional<T> operator()(T E::*m) const {
        return m ? std::optional<T>(entity.*m) : std::nullopt;
      }
      std::optional<T> operator()(Getter g) const { return g ? g(entity, diags) : std::nullopt; }
    };
    return std::visit(Visit{entity, diags}, from);
  }

  std::variant<std::monostate, std::optional<T> E::*, Compact E::*, T E::*, Getter> from;
};

// The command arguments and the source of one attribute whose arguments
// hold a T; the modify argument may be a ModT that can also be sent empty
// (freeipa::ClearableInteger).
template <class Add, class Mod, class E, class T, class ModT = T>
struct Wire {
  using Value = T;
  using ModValue = ModT;
  std::optional<T> Add::*add = nullptr;
  std::optional<ModT> Mod::*mod = nullptr;
  Source<E, T> from;
};

// When a resource read takes the server's value.
enum class RefreshRule : uint8_t {
  kUnlessNull,  // only into a value the state holds, so what the server fills in by itself stays out
  kWhenNull,    // only into a null: the first read after an import fills the names the id gave
  kUnlessSameIgnoringCase,  // names FreeIPA lower-cases: a configured form differing only in case stays
  kAlways,
  kNever,
};

// Whether a read takes the server's value into `attr` under `rule`.
template <class V>
bool Takes(RefreshRule rule, const V& attr) {
  switch (rule) {
    case RefreshRule::kUnlessNull: return !attr.IsNull();
    case RefreshRule::kWhenNull: return attr.IsNull();
    case RefreshRule::kUnlessSameIgnoringCase:
    case RefreshRule::kAlways: return true;
    case RefreshRule::kNever: return false;
  }
  return false;
}

// Row flags.
// A value removed from the configuration is not sent: FreeIPA cannot clear
// it, or it is written once and not managed after (passwords).
inline constexpr unsigned kKeepWhenRemoved = 1u << 0;
// A configured empty list goes out on create; by default only a list with
// elements does.
inline constexpr unsigned kSendEmptyList = 1u << 1;
// A list read keeps the state's elements the server still holds, in state
// order, instead of taking the server's list.
inline constexpr unsigned kKeepPresent = 1u << 2;
// A list the entry cannot be without (a user's principals): an empty list
// deletes every value, so neither a removed nor an emptied list is sent.
inline constexpr unsigned kNeverEmptied = 1u << 3;
// A list others write too (enrolment, administrators): an update adds and
// deletes single values (addattr, delattr on the row's FreeIPA attribute)
// instead of replacing the list; set by EditedInPlace.
inline constexpr unsigned kEditedInPlace = 1u << 4;
// Optional and computed: FreeIPA shows it for every entry, and a
// configuration that leaves it out keeps what the server holds (Kerberos
// pre-authentication, on unless turned off). Reads and the first read after
// an import take the server's value as it is; a value left out is never
// sent. Set by ServerValueKept, with the kAlways refresh rule.
inline constexpr unsigned kServerValueKept = 1u << 5;
// FreeIPA changes it by itself (a password's expiration moves with every new
// password): an import does not adopt it, so no plan clears it unasked.
inline constexpr unsigned kServerMaintained = 1u << 6;

template <class M, class Add = NoRecord, class Mod = NoRecord, class E = NoRecord>
struct Binding {
  using Model = M;
  using Entity = E;
  template <class T>
  using W = Wire<Add, Mod, E, T>;
  using ClearableW = Wire<Add, Mod, E, int64_t, freeipa::ClearableInteger>;
  using WireVariant = std::variant<std::monostate, W<std::string>, W<bool>, W<int64_t>, W<Texts>,
                                   W<freeipa::Time>, ClearableW>;

  std::string_view key;
  typename fw::Field<M>::Member member;
  WireVariant wire;
  RefreshRule refresh = RefreshRule::kUnlessNull;
  unsigned flags = 0;
  // FreeIPA's attribute for a value without a clearing argument (integers,
  // times): removing it sends setattr "<clear_key>=".
  std::string_view clear_key{};
  // FreeIPA's attribute of a kEditedInPlace list.
  std::string_view edit_key{};
  // Null: texts are the same only when equal.
  SameFn same = nullptr;

  // Only the model member: "id" and attributes the type fills itself.
  template <class V>
  static constexpr Binding Plain(std::string_view key, V M::*attr) {
    return {key, attr, std::monostate{}};
  }

  static constexpr Binding Text(std::string_view key, fw::String M::*attr, std::optional<std::string> Add::*add,
                                std::optional<std::string> Mod::*mod, Source<E, std::string> from) {
    return {key, attr, W<std::string>{add, mod, from}};
  }
  static constexpr Binding Bool(std::string_view key, fw::Bool M::*attr, std::optional<bool> Add::*add,
                                std::optional<bool> Mod::*mod, Source<E, bool> from) {
    return {key, attr, W<bool>{add, mod, from}};
  }
  static constexpr Binding Int64(std::string_view key, fw::Int64 M::*attr, std::optional<int64_t> Add::*add,
                                 std::optional<int64_t> Mod::*mod, Source<E, int64_t> from) {
    return {key, attr, W<int64_t>{add, mod, from}};
  }
  // FreeIPA's integers are 64-bit: a server value out of the 32-bit range
  // is an attribute error.
  static constexpr Binding Int32(std::string_view key, fw::Int32 M::*attr, std::optional<int64_t> Add::*add,
                                 std::optional<int64_t> Mod::*mod, Source<E, int64_t> from) {
    return {key, attr, W<int64_t>{add, mod, from}};
  }
  // An Int32 whose modify argument a removal sends empty, which clears it.
  static constexpr Binding ClearableInt32(std::string_view key, fw::Int32 M::*attr,
                                          std::optional<int64_t> Add::*add,
                                          std::optional<freeipa::ClearableInteger> Mod::*mod,
                                          Source<E, int64_t> from) {
    return {key, attr, ClearableW{add, mod, from}};
  }
  static constexpr Binding List(std::string_view key, fw::List M::*attr, std::optional<Texts> Add::*add,
                                std::optional<Texts> Mod::*mod, Source<E, Texts> from) {
    return {key, attr, W<Texts>{add, mod, from}};
  }
  // RFC 3339 text in the model, a time in the records.
  static constexpr Binding Time(std::string_view key, fw::String M::*attr, std::optional<freeipa::Time> Add::*add,
                                std::optional<freeipa::Time> Mod::*mod, Source<E, freeipa::Time> from) {
    return {key, attr, W<freeipa::Time>{add, mod, from}};
  }

  // Read-only rows, for what only data sources show.
  static constexpr Binding Text(std::string_view key, fw::String M::*attr, Source<E, std::string> from) {
    return Text(key, attr, nullptr, nullptr, from);
  }
  static constexpr Binding Bool(std::string_view key, fw::Bool M::*attr, Source<E, bool> from) {
    return Bool(key, attr, nullptr, nullptr, from);
  }
  static constexpr Binding Int64(std::string_view key, fw::Int64 M::*attr, Source<E, int64_t> from) {
    return Int64(key, attr, nullptr, nullptr, from);
  }
  static constexpr Binding Int32(std::string_view key, fw::Int32 M::*attr, Source<E, int64_t> from) {
    return Int32(key, attr, nullptr, nullptr, from);
  }
  static constexpr Binding List(std::string_view key, fw::List M::*attr, Source<E, Texts> from) {
    return List(key, attr, nullptr, nullptr, from);
  }
  static constexpr Binding Time(std::string_view key, fw::String M::*attr, Source<E, freeipa::Time> from) {
    return Time(key, attr, nullptr, nullptr, from);
  }

  constexpr Binding Refreshed(RefreshRule rule) const {
    Binding b = *this;
    b.refresh = rule;
    return b;
  }
  constexpr Binding With(unsigned more_flags) const {
    Binding b = *this;
    b.flags |= more_flags;
    return b;
  }
  constexpr Binding ClearedBySetattr(std::string_view freeipa_key) const {
    Binding b = *this;
    b.clear_key = freeipa_key;
    return b;
  }
  constexpr Binding ServerValueKept() const { return With(kServerValueKept).Refreshed(RefreshRule::kAlways); }
  constexpr Binding EditedInPlace(std::string_view freeipa_key) const {
    Binding b = With(kEditedInPlace);
    b.edit_key = freeipa_key;
    return b;
  }
  constexpr Binding SameWhen(SameFn fn) const {
    Binding b = *this;
    b.same = fn;
    return b;
  }
  constexpr bool Has(unsigned flag) const { return (flags & flag) != 0; }
};

// What an update of a list others write too sends: the values the plan
// added that the server lacks, and the server's values that the state held
// and the plan dropped; the server's other values stay.
struct ListEdits {
  Texts added;
  Texts deleted;  // in the server's form, as FreeIPA compares them
  bool empty() const { return added.empty() && deleted.empty(); }
};
ListEdits EditsBetween(const Texts& planned, const Texts& held, const Texts& server, SameFn same);

namespace binding_detail {

// Whether a known value is what removing the row's attribute leaves on
// the server: FreeIPA's clearing value; none for a kServerValueKept row,
// whose state always holds the server's value.
template <class Row, class V>
bool LeftByRemoval(const Row& row, const V& v) {
  return !row.Has(kServerValueKept) && IsClearingValue(v);
}

// The server's value as it is into `v`, whatever the row's kind.
template <class Row, class V, class T>
void TakeAsIs(const Row& row, V& v, const T& server, tf::Diagnostics& diags) {
  if constexpr (std::is_same_v<V, fw::Int32>) {
    Take(v, server, row.key, diags);
  } else if constexpr (kIsTime<T>) {
    Take(v, server, /*refresh=*/false);
  } else if constexpr (std::is_same_v<T, Texts>) {
    Take(v, server, /*keep_present=*/false);
  } else {
    Take(v, server);
  }
}

}  // namespace binding_detail

// Create: every row with an add argument sends the plan's known value;
// lists only with elements (or as configured, kSendEmptyList). A time that
// does not parse is an attribute error.
template <class Table, class M, class Add>
void FillAdd(const Table& rows, const M& plan, Add& args, tf::Diagnostics& diags) {
  using namespace binding_detail;
  for (const auto& row : rows) {
    WithValue(row, plan, [&](const auto& v, const auto& wire) {
      using T = typename std::decay_t<decltype(wire)>::Value;
      if (wire.add == nullptr || !v.IsKnown()) return;
      if constexpr (kIsTime<T>) {
        ToArg(v, args.*wire.add, row.key, diags);
      } else if constexpr (std::is_same_v<T, Texts>) {
        if (!v.Elements().empty() || row.Has(kSendEmptyList)) ToArg(v, args.*wire.add);
      } else {
        ToArg(v, args.*wire.add);
      }
    });
  }
}

// Update: every row with a modify argument whose plan differs from the
// state sends the plan's value. A removed value is cleared, so the refresh
// rule cannot hide it on the server for ever: texts with "", lists with an
// empty list, flags with false, clearable integers sent empty; other
// integers and times by setattr when the row names FreeIPA's attribute,
// else they stay (as with kKeepWhenRemoved). kEditedInPlace rows are left to
// FillListEdits. Returns whether any row differed, sent or not.
template <class Table, class M, class Mod>
bool FillModify(const Table& rows, const M& plan, const M& state, Mod& args, tf::Diagnostics& diags) {
  using namespace binding_detail;
  bool changed = false;
  for (const auto& row : rows) {
    WithValue(row, plan, [&](const auto& v, const auto& wire) {
      using V = std::decay_t<decltype(v)>;
      using T = typename std::decay_t<decltype(wire)>::Value;
      using ModT = typename std::decay_t<decltype(wire)>::ModValue;
      if (wire.mod == nullptr || row.Has(kEditedInPlace)) return;  // the latter: FillListEdits
      const V& held = At<V>(state, row.member);
      if (v == held) return;
      changed = true;
      if constexpr (std::is_same_v<T, Texts>) {
        if (row.Has(kNeverEmptied) && v.Elements().empty()) return;
      }
      if (!v.IsNull()) {
        if constexpr (kIsTime<T>) {
          ToArg(v, args.*wire.mod, row.key, diags);
        } else if constexpr (std::is_same_v<T, Texts>) {
          args.*wire.mod = v.ValueStrings();
        } else {
          ToArg(v, args.*wire.mod);
        }
        return;
      }
      if (row.Has(kKeepWhenRemoved | kServerValueKept)) return;
      if constexpr (std::is_same_v<ModT, std::string> || std::is_same_v<ModT, Texts> || std::is_same_v<ModT, bool> ||
                    std::is_same_v<ModT, freeipa::ClearableInteger>) {
        args.*wire.mod = ClearingValue(static_cast<ModT*>(nullptr));
      } else if (!row.clear_key.empty()) {
        if constexpr (requires { args.Setattr; }) {
          if (!args.Setattr) args.Setattr = Texts{};
          args.Setattr->push_back(std::string(row.clear_key) + "=");
        }
      }
    });
  }
  return changed;
}

// The first apply run after an import: a value the plan sets that the
// server already holds (the import could not tell it from one FreeIPA
// filled in), or a clearing value where the server holds none (the import
// reads an absent value as null), is taken as held, not sent. `current` is
// the entity as the server holds it now.
template <class Table, class M, class Mod, class E>
void SkipHeldValues(const Table& rows, const M& plan, const E& current, Mod& args, tf::Diagnostics& diags) {
  using namespace binding_detail;
  for (const auto& row : rows) {
    WithValue(row, plan, [&](const auto& v, const auto& wire) {
      using V = std::decay_t<decltype(v)>;
      if (wire.mod == nullptr || wire.from.empty() || !(args.*wire.mod) || !v.IsKnown() || v.IsNull()) return;
      auto server = wire.from.Read(current, diags);
      if (!server) {
        if (LeftByRemoval(row, v)) (args.*wire.mod).reset();
        return;
      }
      V held = V::Null();
      TakeAsIs(row, held, *server, diags);
      if (held == v) (args.*wire.mod).reset();
    });
  }
}

// Update of kEditedInPlace rows whose plan differs from the state: their
// ListEdits against `current`, the entity as the server holds it now, go out
// as addattr and delattr. Returns whether any went out.
template <class Table, class M, class Mod, class E>
bool FillListEdits(const Table& rows, const M& plan, const M& state, const E& current, Mod& args,
                   tf::Diagnostics& diags) {
  using namespace binding_detail;
  bool sent = false;
  for (const auto& row : rows) {
    if (!row.Has(kEditedInPlace)) continue;
    WithValue(row, plan, [&](const auto& v, const auto& wire) {
      using V = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<V, fw::List>) {
        const V& held = At<V>(state, row.member);
        if (v == held) return;
        auto server = wire.from.Read(current, diags);
        ListEdits edits = EditsBetween(v.ValueStrings(), held.ValueStrings(), server.value_or(Texts{}), row.same);
        const std::string prefix = std::string(row.edit_key) + "=";
        for (const auto& [texts, out] :
             {std::pair{&edits.added, &args.Addattr}, std::pair{&edits.deleted, &args.Delattr}}) {
          for (const auto& text : *texts) {
            if (!*out) *out = Texts{};
            (*out)->push_back(prefix + WithoutSurroundingBlanks(text));
            sent = true;
          }
        }
      }
    });
  }
  return sent;
}

// Whether a modify carries anything for FreeIPA to change: a row's
// argument, or an attribute edit (setattr, addattr, delattr). FreeIPA
// answers a modify without one EmptyModlist, so an update whose changes
// go elsewhere (members, managers, certificates) or nowhere (a removed
// write-only value, an add-only flag) does not send it.
template <class Table, class Mod>
bool CarriesChange(const Table& rows, const Mod& args) {
  bool carries = false;
  for (const auto& row : rows) {
    std::visit(
        [&](const auto& wire) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(wire)>, std::monostate>) {
            if (wire.mod != nullptr && (args.*wire.mod).has_value()) carries = true;
          }
        },
        row.wire);
  }
  if constexpr (requires { args.Setattr; }) carries = carries || args.Setattr.has_value();
  if constexpr (requires { args.Addattr; }) carries = carries || args.Addattr.has_value();
  if constexpr (requires { args.Delattr; }) carries = carries || args.Delattr.has_value();
  return carries;
}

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
