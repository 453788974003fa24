// JSON text helpers shared by the structured logger and the masking helper.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace plugin::log {

// Appends `text` as a JSON string literal. Bytes that are not UTF-8 become
// U+FFFD, so a line stays valid JSON whatever it carries.
void AppendJsonString(std::string& out, std::string_view text);

// Whether `text` is exactly one JSON value (surrounding whitespace allowed).
bool IsJson(std::string_view text);

// Copies the JSON value `text` to `out`, writing `replacement` (raw JSON) in
// place of the non-null value of every object member whose name matches one
// of `keys` (ASCII case-insensitive), at any depth. False when `text` is not
// one JSON value; `out` is then unspecified.
bool RewriteJsonMembers(std::string_view text, std::span<const std::string_view> keys,
                        std::string_view replacement, std::string& out);

}  // namespace plugin::log
