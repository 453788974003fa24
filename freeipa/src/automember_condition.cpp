/*
 * Compares automember expressions, as exact text in the stored form key=regex, with what a rule
 * holds, and builds the keys for locking a rule and for identifying a held expression.
 */
#include "freeipa/automember_condition.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace freeipa {

std::vector<std::string> RegexesNotHeld(std::string_view key, const std::vector<std::string>& regexes,
                                        const OptionalTexts& stored) {
  std::vector<std::string> out;
  for (const std::string& regex : regexes) {
    std::string value(key);
    value += '=';
    value += regex;
    // An absent stored list holds nothing, so each distinct regex comes back, in the order given.
    const bool held = stored && std::find(stored->begin(), stored->end(), value) != stored->end();
    if (!held && std::find(out.begin(), out.end(), regex) == out.end()) out.push_back(regex);
  }
  return out;
}

std::string AutomemberRuleLockKey(std::string_view type, std::string_view name) {
  std::string key = "automember/";
  key += type;
  key += '/';
  // Only the name is folded to lower case, so "Web" and "web" share a key; unsigned char keeps
  // tolower defined for bytes above 127.
  for (unsigned char c : name) key += static_cast<char>(std::tolower(c));
  return key;
}

std::set<std::string> HeldExpressionKeys(const OptionalTexts& inclusive, const OptionalTexts& exclusive) {
  std::set<std::string> out;
  for (const auto& [attribute, stored] : {std::pair{"automemberinclusiveregex", &inclusive},
                                          std::pair{"automemberexclusiveregex", &exclusive}}) {
    if (!*stored) continue;
    for (const auto& held : **stored) out.insert(std::string(attribute) + ":" + std::string(held));
  }
  return out;
}

}  // namespace freeipa
