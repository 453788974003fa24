// Internal to attribute_binding.h: the conversions of one attribute's
// value, by kind, that its walks (FillAdd, FillModify, RefreshFrom, ...)
// share. Types include attribute_binding.h, not this.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "brackenfold/freeipa/convert.h"
#include "freeipa/clearable_integer.h"
#include "freeipa/member_names.h"
#include "freeipa/time.h"
#include "plugin/framework/model.h"
#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

// Whether a text the state holds names the value the server holds in
// FreeIPA's normal form; a read then keeps the state's text.
using SameFn = bool (*)(std::string_view held, std::string_view server);

namespace binding_detail {

// One attribute's conversions, by value kind; the walks pick them.
void ToArg(const fw::String& v, std::optional<std::string>& arg);
void ToArg(const fw::Bool& v, std::optional<bool>& arg);
void ToArg(const fw::Int64& v, std::optional<int64_t>& arg);
void ToArg(const fw::Int32& v, std::optional<int64_t>& arg);
void ToArg(const fw::Int32& v, std::optional<freeipa::ClearableInteger>& arg);
void ToArg(const fw::Int64& v, std::optional<freeipa::ClearableInteger>& arg);
void ToArg(const fw::List& v, std::optional<Texts>& arg);
void ToArg(const fw::String& v, std::optional<freeipa::Time>& arg, std::string_view key, tf::Diagnostics& diags);

// The value that clears an attribute FreeIPA can clear through its argument.
inline std::string ClearingValue(std::string*) { return ""; }
inline Texts ClearingValue(Texts*) { return {}; }
inline bool ClearingValue(bool*) { return false; }
inline freeipa::ClearableInteger ClearingValue(freeipa::ClearableInteger*) {
  return freeipa::ClearableInteger::Empty();
}

// Whether a known value is what FreeIPA's clearing leaves: "", an empty
// list, false. Integers have none.
bool IsClearingValue(const fw::String& v);
bool IsClearingValue(const fw::List& v);
bool IsClearingValue(const fw::Bool& v);
inline bool IsClearingValue(const fw::Int64&) { return false; }
inline bool IsClearingValue(const fw::Int32&) { return false; }

void Take(fw::String& attr, const std::string& v);
void Take(fw::Bool& attr, bool v);
void Take(fw::Int64& attr, int64_t v);
void Take(fw::Int32& attr, int64_t v, std::string_view key, tf::Diagnostics& diags);
void Take(fw::List& attr, const Texts& v, bool keep_present, SameFn same = nullptr);
void Take(fw::String& attr, const freeipa::Time& v, bool refresh);

using ::freeipa::SameIgnoringCase;
// FreeIPA refuses an addattr value with blanks around it (a key read from a
// file ends in a newline).
std::string WithoutSurroundingBlanks(std::string_view text);

template <class V, class M>
V& At(M& model, const typename fw::Field<M>::Member& member) {
  return model.*std::get<V M::*>(member);
}
template <class V, class M>
const V& At(const M& model, const typename fw::Field<M>::Member& member) {
  return model.*std::get<V M::*>(member);
}

// Calls f(attr, wire) with the row's model value in its kind; Int32 and
// Int64 share the int64_t wire, strings and times the string model.
template <class Row, class M, class F>
void WithValue(const Row& row, M& model, F&& f) {
  std::visit(
      [&](const auto& wire) {
        using WireT = std::decay_t<decltype(wire)>;
        if constexpr (!std::is_same_v<WireT, std::monostate>) {
          using T = typename WireT::Value;
          if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, freeipa::Time>) {
            f(At<fw::String>(model, row.member), wire);
          } else if constexpr (std::is_same_v<T, bool>) {
            f(At<fw::Bool>(model, row.member), wire);
          } else if constexpr (std::is_same_v<T, Texts>) {
            f(At<fw::List>(model, row.member), wire);
          } else if (std::holds_alternative<fw::Int32 std::remove_const_t<M>::*>(row.member)) {
            f(At<fw::Int32>(model, row.member), wire);
          } else {
            f(At<fw::Int64>(model, row.member), wire);
          }
        }
      },
      row.wire);
}

template <class T>
constexpr bool kIsTime = std::is_same_v<T, freeipa::Time>;

// A member of a base model is a member of the model that extends it.
template <class D, class V, class M>
V D::*ToDerived(V M::*member) {
  return member;
}

}  // namespace binding_detail

}  // namespace brackenfold
