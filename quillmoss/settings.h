// The provider block both halves serve: the multiplexer refuses two halves
// whose provider schemas differ, so the texts stand here once.
#pragma once

#include <array>
#include <string>
#include <string_view>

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
inline std::string NotKnownYetDetail(const std::string& names) {
  return "The provider settings " + names +
         " are not known until apply (taken from another resource, or from a secret store). The provider connects "
         "to FreeIPA when Terraform configures it with their values; until then, reading an object from FreeIPA "
         "fails.";
}

// The variable of the setting `name`; a name outside the table does not compile.
consteval const char* VariableOf(std::string_view name) {
  for (const Setting& s : kSettings) {
    if (name == s.name) return s.variable;
  }
  throw "no such setting";
}

}  // namespace quillmoss
