/*
 * Flattens a reply's certificate list into one text per entry, in order, keeping an absent list
 * distinct from an empty one.
 */
#include "brackenfold/freeipa/host_lists.h"

namespace brackenfold {

std::optional<Texts> CertificateTexts(const std::optional<std::vector<freeipa::Json>>& certs) {
  if (!certs) return std::nullopt;
  Texts out;
  out.reserve(certs->size());
  for (const auto& c : *certs) {
    if (c.kind() == freeipa::Json::Kind::kString) {
      out.push_back(c.as_string());
      continue;
    }
    if (c.kind() == freeipa::Json::Kind::kObject) {
      auto b64 = c.as_object().find("__base64__");
      if (b64 != c.as_object().end() && b64->second.kind() == freeipa::Json::Kind::kString) {
        out.push_back(b64->second.as_string());
        continue;
      }
    }
    // An object whose "__base64__" is missing or not a string, such as {"__base64__": 5}, also
    // lands here; Format() stands in when Dump() fails.
    auto json = c.Dump();
    out.push_back(json.ok() ? *json : c.Format());
  }
  return out;
}

}  // namespace brackenfold
