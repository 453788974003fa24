/*
 * Masks by rewriting: kMask is quoted as a JSON string once, then given to RewriteJsonMembers as
 * the raw replacement.
 */
#include "plugin/log/mask.h"

#include "plugin/log/json_text.h"

namespace plugin::log {

std::string MaskJsonMembers(std::string_view json, std::span<const std::string_view> keys) {
  std::string replacement;
  AppendJsonString(replacement, kMask);
  std::string out;
  out.reserve(json.size());
  // On failure `out` may already hold part of the input, secrets included, so it is dropped.
  if (!RewriteJsonMembers(json, keys, replacement, out)) return replacement;
  return out;
}

}  // namespace plugin::log
