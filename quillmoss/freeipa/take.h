// A record member as an attribute value, for the read right after an
// import, which takes the server's values. A text, list or time FreeIPA
// does not show reads as the attribute's zero; a number it does not show
// is nil, which the read leaves unset (a 0 it shows is a value of its own:
// an order or a TTL of 0).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "freeipa/client.h"
#include "plugin/legacy/field_value.h"

namespace quillmoss::legacyipa {

template <class Record>
using TakeFn = legacy::FieldValue (*)(const Record&);

template <auto Member, class Record>
legacy::FieldValue Take(const Record& record) {
  const auto& v = record.*Member;
  using V = std::remove_cvref_t<decltype(v)>;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, int64_t>) {
    return v;
  } else if constexpr (std::is_same_v<V, ::freeipa::OptionalText>) {
    return v ? std::string(*v) : std::string();
  } else if constexpr (std::is_same_v<V, ::freeipa::OptionalTexts>) {
    return v ? (*v).ToVector() : std::vector<std::string>();
  } else if constexpr (std::is_same_v<V, std::optional<::freeipa::Time>>) {
    if (!v) return std::string();
    auto text = v->FormatRFC3339();
    return text.ok() ? *text : std::string();
  } else if constexpr (std::is_same_v<V, std::optional<int64_t>>) {
    return v ? legacy::FieldValue(*v) : legacy::FieldValue();
  } else {
    return v.value_or(typename V::value_type{});
  }
}

}  // namespace quillmoss::legacyipa
