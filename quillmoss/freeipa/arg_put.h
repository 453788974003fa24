// Copying a resource-data value into one member of a generated argument
// record, so that attribute tables can name the member they fill.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "plugin/legacy/field_value.h"

namespace quillmoss::legacyipa {

template <class Args>
using PutFn = void (*)(Args&, const legacy::FieldValue&);

template <auto Member, class Args>
void PutInto(Args& args, const legacy::FieldValue& v) {
  using Value = typename std::remove_reference_t<decltype(args.*Member)>::value_type;
  if constexpr (std::is_same_v<Value, std::string>) {
    args.*Member = v.as_string();
  } else if constexpr (std::is_same_v<Value, bool>) {
    args.*Member = v.as_bool();
  } else if constexpr (std::is_same_v<Value, int64_t>) {
    args.*Member = v.as_int();
  } else {
    static_assert(std::is_same_v<Value, std::vector<std::string>>);
    args.*Member = v.as_list();
  }
}

}  // namespace quillmoss::legacyipa
