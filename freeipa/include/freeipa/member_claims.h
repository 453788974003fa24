// Members that the membership resources of one provider process put on a
// parent, or found already there when they added them. One apply runs in
// one provider process, and Terraform orders nothing between two instances:
// a member moved from one membership resource to another of the same parent
// is added by the one while the other takes it off. A removal leaves alone
// what another resource claimed, so the member stays whatever the order.
// Safe under concurrent calls; each provider keeps its own.
//
// A claim stands at once (Claim), or is first settling (ClaimPending): a
// claim made before the claimer's first show of the parent, which a failed
// show withdraws. A giver relies only on a claim that stands: asking about
// one that is settling waits until it is confirmed or withdrawn. Each
// answer that a claim stands counts as relied on: a claimer that fails
// keeps what it found held only where a giver relied on it, and strands
// the rest (WithdrawUnlessRelied): a giver still leaves such a value on the
// parent, but keeps it as its own. So a value is never left in no
// resource's state, nor in two.
// Between ClaimPending and its Confirm or Unclaim the claimer asks FreeIPA
// only: it takes no hold and makes or asks about no other claim, so a
// giver that waits never waits for itself. A claimer is known by its
// thread: one resource operation runs on one thread.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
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
  // sent; waits for a removal of one of them that is under way. The claim
  // stands at once.
  void Claim(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  // The same, but settling until Confirm or Unclaim: a giver of another
  // thread asking about one of them waits.
  void ClaimPending(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  // The claims settling stand from now on.
  void Confirm(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  // Takes back this claimer's claims of members FreeIPA refused to add, or
  // of a claimer whose first show failed (a settling one of this thread
  // first).
  void Unclaim(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys);
  // For a claimer that failed, of one value it claimed and found held
  // (`member_keys`: the value's claim keys): where a giver relied on one of
  // them they stay, and bind it; else they are stranded at once: a giver
  // asking after leaves the value on the parent and keeps it its own
  // (Stranded), since the claimer's state does not hold it. Whether they
  // stay.
  // `strand` false: the claimer found the value absent, and its claims
  // are withdrawn outright (a giver has nothing of it to keep).
  bool WithdrawUnlessRelied(std::string_view relation, std::string_view parent,
                            const std::vector<std::string>& member_keys, bool strand = true);
  // Whether `member_key` is claimed only by claimers that failed without
  // recording it: a giver leaves the value on the parent, but keeps it.
  bool Stranded(std::string_view relation, std::string_view parent, std::string_view member_key) const;
  // Whether a claim of `member_key` stands; one settling in another
  // thread is waited for. A claim of another thread found standing counts
  // as relied on from then on.
  bool Claimed(std::string_view relation, std::string_view parent, std::string_view member_key) const;

 private:
  static std::string ParentKey(std::string_view relation, std::string_view parent);
  std::mutex& MutexOf(std::map<std::string, std::unique_ptr<std::mutex>>& locks, const std::string& key);
  void MarkClaimed(std::string_view relation, std::string_view parent, const std::vector<std::string>& member_keys,
                   bool pending);

  // The claims of one member: each claimer's claim counts, so that one
  // withdrawn leaves another's standing.
  struct Claims {
    std::multiset<std::thread::id> standing, settling;  // by the claimer's thread
    std::set<std::thread::id> relied;  // claimers a giver relied on
    int stranded = 0;  // claims of claimers that failed without recording the value

    // Takes back one claim of `claimer`, a settling one first; false where
    // it has none.
    bool TakeBack(std::thread::id claimer);
    bool Empty() const { return standing.empty() && settling.empty() && stranded == 0; }
  };

  mutable std::mutex mutex_;  // guards the maps, never held across a request
  mutable std::condition_variable settled_;  // a settling claim was confirmed or withdrawn
  std::map<std::string, std::unique_ptr<std::mutex>> parents_;  // by parent key
  std::map<std::string, std::unique_ptr<std::mutex>> members_;  // by parent key, '\n', member key
  mutable std::map<std::string, Claims, std::less<>> claims_;  // by parent key, '\n', member key
};

}  // namespace freeipa
