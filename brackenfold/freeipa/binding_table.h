// The rows of an attribute binding table (attribute_binding.h): where a
// read takes a value from, which arguments send it, the refresh rule and
// the flags; and the conversions of one row's value that the walks share.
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
// A secret FreeIPA takes and never shows (a password, or the flag that asks
// for a random one): an update sends only a value that sets one. One taken
// out of the configuration, emptied or turned off is no longer managed: the
// entry keeps its secret, the state drops it, and the plan shows that. An
// empty password would ask FreeIPA to delete the entry's, which its
// directory's access rules decide.
inline constexpr unsigned kSetOnly = 1u << 7;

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

}  // namespace brackenfold
