// Copying a resource-data value into one member of a generated argument
// record, so that attribute tables can name the member they fill.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "freeipa/clearable_integer.h"
#include "freeipa/json.h"
#include "freeipa/status.h"
#include "freeipa/time.h"
#include "plugin/legacy/field_value.h"

namespace quillmoss::legacyipa {

template <class Args>
using PutFn = void (*)(Args&, const legacy::FieldValue&);

// A copy that can fail: a time text that does not parse.
template <class Args>
using TryPutFn = ::freeipa::Status (*)(Args&, const legacy::FieldValue&);

// DNS names travel as raw JSON text.
template <auto Member, class Args>
void PutInto(Args& args, const legacy::FieldValue& v) {
  using Value = typename std::remove_reference_t<decltype(args.*Member)>::value_type;
  if constexpr (std::is_same_v<Value, std::string>) {
    args.*Member = v.as_string();
  } else if constexpr (std::is_same_v<Value, ::freeipa::Json>) {
    args.*Member = ::freeipa::Json(v.as_string());
  } else if constexpr (std::is_same_v<Value, bool>) {
    args.*Member = v.as_bool();
  } else if constexpr (std::is_same_v<Value, int64_t> || std::is_same_v<Value, ::freeipa::ClearableInteger>) {
    args.*Member = v.as_int();
  } else {
    static_assert(std::is_same_v<Value, std::vector<std::string>>);
    args.*Member = v.as_list();
  }
}

// Sends a clearable member empty, which removes the attribute: an empty
// setattr would put the parameter's default in its place.
template <auto Member, class Args>
void SendEmpty(Args& args, const legacy::FieldValue&) {
  args.*Member = ::freeipa::ClearableInteger::Empty();
}

// PutInto, and times read from RFC 3339 text.
template <auto Member, class Args>
::freeipa::Status TryPutInto(Args& args, const legacy::FieldValue& v) {
  using Value = typename std::remove_reference_t<decltype(args.*Member)>::value_type;
  if constexpr (std::is_same_v<Value, ::freeipa::Time>) {
    auto time = ::freeipa::Time::ParseRFC3339(v.as_string());
    if (!time.ok()) return time.status();
    args.*Member = *time;
  } else {
    PutInto<Member>(args, v);
  }
  return {};
}

}  // namespace quillmoss::legacyipa
