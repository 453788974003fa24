#include "freeipa/member_claims.h"

#include <cctype>

namespace freeipa {

std::string MemberClaims::ParentKey(std::string_view relation, std::string_view parent) {
  std::string key(relation);
  key += '\n';
  for (unsigned char c : parent) key += static_cast<char>(std::tolower(c));
  return key;
}

std::mutex& MemberClaims::MutexOf(std::map<std::string, std::unique_ptr<std::mutex>>& locks,
                                  const std::string& key) {
  std::lock_guard lock(mutex_);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// A hold of members takes their locks in key order, a claim one member's
// lock and then its parent's, and a hold of a parent only the parent's:
// no two of them wait for each other in a circle.
MemberClaims::MembersHold MemberClaims::HoldMembers(std::string_view relation, std::string_view parent,
                                                    const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  std::set<std::string> ordered;
  for (const auto& member : member_keys) ordered.insert(key + '\n' + member);
  MembersHold out;
  for (const auto& member : ordered) out.emplace_back(MutexOf(members_, member));
  return out;
}

std::unique_lock<std::mutex> MemberClaims::HoldParent(std::string_view relation, std::string_view parent) {
  return std::unique_lock<std::mutex>(MutexOf(parents_, ParentKey(relation, parent)));
}

void MemberClaims::Claim(std::string_view relation, std::string_view parent,
                         const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  for (const auto& member : member_keys) {
    const std::string claim = key + '\n' + member;
    std::lock_guard member_removal(MutexOf(members_, claim));
    std::lock_guard parent_removal(MutexOf(parents_, key));
    std::lock_guard lock(mutex_);
    claims_.insert(claim);
  }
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
