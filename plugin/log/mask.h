// Keeping secrets out of log lines.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace plugin::log {

// What a log line shows in place of a secret.
inline constexpr std::string_view kMask = "***";

// `json` with the value of each object member named in `keys` (any depth,
// ASCII case-insensitive) replaced by the mask as a JSON string. A null value
// stays null: it shows that no secret was set. Text that is not one JSON
// value cannot be masked member by member, so the mask alone comes back
// (as a JSON string, so the result is always JSON).
std::string MaskJsonMembers(std::string_view json, std::span<const std::string_view> keys);

}  // namespace plugin::log
