// The provider block both halves serve: the multiplexer refuses two halves
// whose provider schemas differ, so the texts stand here once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoss {

struct Setting {
  const char* name;      // the attribute in the provider block
  const char* variable;  // the environment variable a left-out attribute falls back on
  const char* description;
  bool is_bool;
  bool sensitive;
};

inline constexpr std::array<Setting, 4> kSettings = {{
    {"host", "FREEIPA_HOST", "FreeIPA host to connect to", false, false},
    {"username", "FREEIPA_USERNAME", "Username to use for connection", false, false},
    {"password", "FREEIPA_PASSWORD", "Password to use for connection", false, true},
    {"insecure", "FREEIPA_INSECURE", "Set to true to disable FreeIPA host TLS certificate verification", true, false},
}};

// What both halves say while settings are not known (taken from another
// resource, or a secret store read at apply): Terraform configures the
// provider again once they are, and nothing is missing meanwhile.
inline constexpr const char* kNotKnownYet = "FreeIPA settings not known yet";

// "The provider setting password is not known until apply", or "settings
// host and password are", for the names given.
inline std::string SettingsNotKnownText(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return names.size() == 1 ? "The provider setting " + list + " is not known until apply"
                           : "The provider settings " + list + " are not known until apply";
}

// The warning when Terraform configures the provider.
inline std::string NotKnownYetDetail(const std::vector<std::string>& names) {
  return SettingsNotKnownText(names) +
         " (taken from another resource, or from a secret store). The provider connects to FreeIPA when Terraform "
         "configures it with " + (names.size() == 1 ? "its value" : "their values") +
         "; until then, reading an object from FreeIPA fails.";
}

// Why reading an object fails meanwhile, and what the operator can do.
inline std::string NotKnownYetReadText(const std::vector<std::string>& names) {
  const bool one = names.size() == 1;
  return SettingsNotKnownText(names) +
         " (taken from another resource, or from a secret store), so nothing can be read from FreeIPA before then. "
         "Apply what " + (one ? "it is" : "they are") + " taken from first (terraform apply -target=ADDRESS), or "
         "give " + (one ? "it a value" : "them values") + " known when planning. An object already in the state "
         "can be planned without reading it (-refresh=false).";
}

// The variable of the setting `name`; a name outside the table does not compile.
consteval const char* VariableOf(std::string_view name) {
  for (const Setting& s : kSettings) {
    if (name == s.name) return s.variable;
  }
  throw "no such setting";
}

}  // namespace quillmoss
