/*
 * Separates the values in `held` into known members and one external value, and builds the claim
 * keys for both. Names are compared through MemberNameKey for the given kind, while the results
 * keep their original text.
 */
#include "freeipa/held_forms.h"

#include <algorithm>

#include "freeipa/member_names.h"

namespace freeipa {

HeldForms HeldFormsOf(std::string_view kind, std::string_view name, const std::set<std::string>& member_keys,
                      const std::vector<std::string>& held, const std::vector<std::string>& external) {
  // The members alone: `held` less one text per external value.
  std::vector<std::string> members = held;
  for (const auto& value : external) {
    // Erases one occurrence only: held {a, a, b} with external {a} leaves {a, b}. A value not in
    // `held` is skipped.
    if (auto it = std::find(members.begin(), members.end(), value); it != members.end()) members.erase(it);
  }
  HeldForms out;
  for (const auto& member : members) {
    if (member_keys.contains(MemberNameKey(kind, member))) out.members.push_back(member);
  }
  const std::string key = MemberNameKey(kind, name);
  for (const auto& value : external) {
    if (MemberNameKey(kind, value) == key) {
      out.external = value;
      break;
    }
  }
  return out;
}

// `key` is joined unchanged, whereas ExternalClaimKey derives its key from a name.
std::string MemberClaimKey(std::string_view kind, std::string_view key) {
  return std::string(kind) + ":" + std::string(key);
}

std::string ExternalClaimKey(std::string_view attribute, std::string_view kind, std::string_view name) {
  return std::string(attribute) + ":" + MemberNameKey(kind, name);
}

}  // namespace freeipa
