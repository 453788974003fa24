// The walks of a binding table that fill a command's arguments: the add,
// the modify, the first apply run after an import, list edits in place, and
// whether a modify carries anything (attribute_binding.h).
#pragma once

#include <string>
#include <type_traits>
#include <variant>

#include "brackenfold/freeipa/binding_table.h"

namespace brackenfold {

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
// else they stay (as with kKeepWhenRemoved); a kSetOnly row sends only a
// value that sets its secret. kEditedInPlace rows are left to FillListEdits.
// Returns whether any row differed, sent or not.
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
      if (row.Has(kSetOnly) && (v.IsNull() || IsClearingValue(v))) return;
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

// After a write whose answer never came: each value `sent` sets (any that
// is not null) goes into `held`, so the state holds whatever the server may
// now hold. A read corrects a value the state holds, not one it lacks.
template <class Table, class M>
void TakeSetValues(const Table& rows, const M& sent, M& held) {
  for (const auto& row : rows) {
    std::visit([&](auto member) {
      if (!(sent.*member).IsNull()) held.*member = sent.*member;
    }, row.member);
  }
}

}  // namespace brackenfold
