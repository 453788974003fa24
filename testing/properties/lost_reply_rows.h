// What the rows of the lost-reply table share: seeds and probes by FreeIPA's
// command names.
#pragma once

#include <string>

#include "testing/properties/ipa_probe.h"

namespace properties::lost_reply {

// `method` on one entry named `key`, with `options` (JSON text).
inline IpaCall On(const std::string& method, const std::string& key, const std::string& options = "{}") {
  return {method, "[\"" + key + "\"]", options};
}

// The entry `key` exists.
inline IpaProbe Exists(const std::string& show, const std::string& key, const std::string& options = "{}") {
  return {On(show, key, options), "", ""};
}

// The entry `key` holds `value` under `attribute`.
inline IpaProbe HoldsValue(const std::string& show, const std::string& key, const std::string& attribute,
                           const std::string& value, const std::string& options = "{}") {
  return {On(show, key, options), attribute, value};
}

// A configured HCL value as FreeIPA shows it: a quoted text unquoted.
inline std::string Unquoted(const std::string& hcl) {
  return hcl.size() >= 2 && hcl.front() == '"' && hcl.back() == '"' ? hcl.substr(1, hcl.size() - 2) : hcl;
}

inline IpaCall Host(const std::string& fqdn) { return On("host_add", fqdn, R"({"force": true})"); }
inline IpaCall User(const std::string& login) {
  return On("user_add", login, R"({"givenname": "A", "sn": "B"})");
}

}  // namespace properties::lost_reply
