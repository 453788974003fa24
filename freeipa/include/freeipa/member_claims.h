// Members that the membership resources of one provider process put on a
// parent, or found already there when they added them. One apply runs in
// one provider process, and Terraform orders nothing between two instances:
// a member moved from one membership resource to another of the same parent
// is added by the one while the other takes it off. A removal leaves alone
// what another resource claimed, so the member stays whatever the order.
// Safe under concurrent calls; each provider keeps its own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace freeipa {

class MemberClaims {
 public:
  using MembersHold = std::vector<std::unique_lock<std::mutex>>;

  // Held while a removal of `member_keys` from `parent` is decided and
  // sent: a claim of one of them waits for it, so a member is either
  // claimed before the removal looks, or added after the removal went
  // through. Removals of other members of the parent run meanwhile.
  // `relation` names the membership type; parents compare without case.
  MembersHold HoldMembers(std::string_view relation, std::string_view parent,
                          const std::vector<std::string>& member_keys);
  // The same for every member of `parent`: a claim on the parent waits.
  std::unique_lock<std::mutex> HoldParent(std::string_view relation, std::string_view parent);

  // Marks `member_keys` (as the type keys them) as claimed, before they are
  // sent; waits for a removal of one of them that is under way.
  void Claim(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  // Takes back claims of members FreeIPA refused to add.
  void Unclaim(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  bool Claimed(std::string_view relation, std::string_view parent, std::string_view member_key) const;

 private:
  static std::string ParentKey(std::string_view relation, std::string_view parent);
  std::mutex& MutexOf(std::map<std::string, std::unique_ptr<std::mutex>>& locks, const std::string& key);

  mutable std::mutex mutex_;  // guards the maps, never held across a request
  std::map<std::string, std::unique_ptr<std::mutex>> parents_;  // by parent key
  std::map<std::string, std::unique_ptr<std::mutex>> members_;  // by parent key, '\n', member key
  std::set<std::string, std::less<>> claims_;  // parent key, '\n', member key
};

}  // namespace freeipa
