#include "freeipa/member_claims.h"

#include <cctype>

namespace freeipa {

std::string MemberClaims::ParentKey(std::string_view relation, std::string_view parent) {
  std::string key(relation);
  key += '\n';
  for (unsigned char c : parent) key += static_cast<char>(std::tolower(c));
  return key;
}

std::mutex& MemberClaims::ParentMutex(const std::string& parent_key) {
  std::lock_guard lock(mutex_);
  auto& slot = parents_[parent_key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::unique_lock<std::mutex> MemberClaims::HoldParent(std::string_view relation, std::string_view parent) {
  return std::unique_lock<std::mutex>(ParentMutex(ParentKey(relation, parent)));
}

void MemberClaims::Claim(std::string_view relation, std::string_view parent,
                         const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  std::lock_guard removal(ParentMutex(key));
  std::lock_guard lock(mutex_);
  for (const auto& member : member_keys) claims_.insert(key + '\n' + member);
}

void MemberClaims::Unclaim(std::string_view relation, std::string_view parent,
                           const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  std::lock_guard lock(mutex_);
  for (const auto& member : member_keys) claims_.erase(key + '\n' + member);
}

bool MemberClaims::Claimed(std::string_view relation, std::string_view parent, std::string_view member_key) const {
  std::string key = ParentKey(relation, parent);
  key += '\n';
  key += member_key;
  std::lock_guard lock(mutex_);
  return claims_.count(key) > 0;
}

}  // namespace freeipa
