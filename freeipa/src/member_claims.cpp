/*
 * Coordinates threads that claim members of a parent with threads that take members off it. Locks
 * per member and per parent make a claim wait for a removal under way, and a table keyed by
 * relation, parent and member records which threads claim what. A pending claim sits in settling
 * until its thread confirms or withdraws it, and Claimed waits for that when the claim is another
 * thread's. Claims carry the id of the claiming thread, so they must be confirmed or withdrawn on
 * the thread that made them.
 */
#include "freeipa/member_claims.h"

#include <cctype>

namespace freeipa {

// Only the parent is lower-cased: relation "group" and parent "Team" give "group", a newline and
// "team". Member keys are appended to this as given, so callers must spell a member the same way
// each time.
std::string MemberClaims::ParentKey(std::string_view relation, std::string_view parent) {
  std::string key(relation);
  key += '\n';
  for (unsigned char c : parent) key += static_cast<char>(std::tolower(c));
  return key;
}

std::mutex& MemberClaims::MutexOf(std::map<std::string, std::unique_ptr<std::mutex>>& locks,
                                  const std::string& key) {
  std::lock_guard lock(mutex_);
  // The mutex lives on the heap and no entry is erased here, so the reference stays good after
  // mutex_ is freed. The caller locks it only then, so waiting for one member does not hold up the
  // whole table.
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// A hold of members takes their locks in key order, a claim its members'
// locks in key order and then its parent's, and a hold of a parent only the
// parent's: no two of them wait for each other in a circle. A claim takes
// all its locks before it marks anything, so that a giver waiting for a
// settling claim never holds what that claimer still waits for.
MemberClaims::MembersHold MemberClaims::HoldMembers(std::string_view relation, std::string_view parent,
                                                    const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  // The set also drops repeats: a member listed twice would make this thread lock the same
  // std::mutex twice, which is undefined behaviour.
  std::set<std::string> ordered;
  for (const auto& member : member_keys) ordered.insert(key + '\n' + member);
  MembersHold out;
  for (const auto& member : ordered) out.emplace_back(MutexOf(members_, member));
  return out;
}

std::unique_lock<std::mutex> MemberClaims::HoldParent(std::string_view relation, std::string_view parent) {
  return std::unique_lock<std::mutex>(MutexOf(parents_, ParentKey(relation, parent)));
}

bool MemberClaims::Claims::TakeBack(std::thread::id claimer) {
  // One claim goes per call, a settling one first: a thread with both a pending and a standing
  // claim of a member needs two calls to lose both.
  for (auto* claims : {&settling, &standing}) {
    if (auto it = claims->find(claimer); it != claims->end()) {
      claims->erase(it);
      return true;
    }
  }
  return false;
}

void MemberClaims::MarkClaimed(std::string_view relation, std::string_view parent,
                               const std::vector<std::string>& member_keys, bool pending) {
  if (member_keys.empty()) return;
  MembersHold removals = HoldMembers(relation, parent, member_keys);
  const std::string key = ParentKey(relation, parent);
  std::lock_guard parent_removal(MutexOf(parents_, key));
  // mutex_ comes last because MutexOf takes it too, and a std::mutex cannot be locked again by the
  // thread that holds it.
  std::lock_guard lock(mutex_);
  for (const auto& member : member_keys) {
    Claims& c = claims_[key + '\n' + member];
    (pending ? c.settling : c.standing).insert(std::this_thread::get_id());
  }
}

void MemberClaims::Claim(std::string_view relation, std::string_view parent,
                         const std::vector<std::string>& member_keys) {
  MarkClaimed(relation, parent, member_keys, false);
}

void MemberClaims::ClaimPending(std::string_view relation, std::string_view parent,
                                const std::vector<std::string>& member_keys) {
  MarkClaimed(relation, parent, member_keys, true);
}

void MemberClaims::Confirm(std::string_view relation, std::string_view parent,
                           const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    for (const auto& member : member_keys) {
      auto it = claims_.find(key + '\n' + member);
      if (it == claims_.end()) continue;
      auto settling = it->second.settling.find(self);
      // A member for which this thread has no settling claim is passed over, so a standing claim
      // is never made from nothing.
      if (settling == it->second.settling.end()) continue;
      it->second.settling.erase(settling);
      it->second.standing.insert(self);
    }
  }
  settled_.notify_all();
}

void MemberClaims::Unclaim(std::string_view relation, std::string_view parent,
                           const std::vector<std::string>& member_keys) {
  const std::string key = ParentKey(relation, parent);
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    for (const auto& member : member_keys) {
      auto it = claims_.find(key + '\n' + member);
      if (it == claims_.end()) continue;
      it->second.TakeBack(self);
      if (it->second.Empty()) claims_.erase(it);
    }
  }
  settled_.notify_all();
}

bool MemberClaims::WithdrawUnlessRelied(std::string_view relation, std::string_view parent,
                                        const std::vector<std::string>& member_keys, bool strand) {
  const std::string key = ParentKey(relation, parent);
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    // All members are checked before any claim is taken back, so the list is kept or withdrawn as
    // a whole: if one of two members is relied on, the call returns true and both claims stay.
    for (const auto& member : member_keys) {
      auto it = claims_.find(key + '\n' + member);
      if (it != claims_.end() && it->second.relied.contains(self)) return true;
    }
    for (const auto& member : member_keys) {
      auto it = claims_.find(key + '\n' + member);
      if (it == claims_.end()) continue;
      if (!it->second.TakeBack(self)) continue;
      if (strand) {
        // The entry stays although its claimer is gone, which lets Stranded tell this member from
        // one that nobody claimed.
        ++it->second.stranded;
      } else if (it->second.Empty()) {
        claims_.erase(it);
      }
    }
  }
  settled_.notify_all();
  return false;
}

bool MemberClaims::Stranded(std::string_view relation, std::string_view parent, std::string_view member_key) const {
  std::string key = ParentKey(relation, parent);
  key += '\n';
  key += member_key;
  std::lock_guard lock(mutex_);
  auto it = claims_.find(key);
  // A later claim of the same member, standing or settling, hides the stranded count without
  // lowering it.
  return it != claims_.end() && it->second.standing.empty() && it->second.settling.empty() && it->second.stranded > 0;
}

bool MemberClaims::Claimed(std::string_view relation, std::string_view parent, std::string_view member_key) const {
  std::string key = ParentKey(relation, parent);
  key += '\n';
  key += member_key;
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  // A claim that stands answers at once; one settling in another thread
  // is waited for, and the asker's own thread never waits for itself.
  const auto settled = [&] {
    // Looked up again at each wake-up, since a withdrawal may have erased the entry while the wait
    // had mutex_ free.
    auto it = claims_.find(key);
    if (it == claims_.end() || !it->second.standing.empty()) return true;
    const auto& settling = it->second.settling;
    // True when every settling claim is the asker's own: none gives 0 == 0, while one of its own
    // beside another thread's gives 2 against 1 and the wait goes on.
    return settling.size() == settling.count(self);
  };
  // The wait has no time limit, so each ClaimPending must be followed by a confirmation or a
  // withdrawal, on failure paths too.
  settled_.wait(lock, settled);
  auto it = claims_.find(key);
  if (it == claims_.end()) return false;
  // Told that another's claim stands, the asker leaves the value to it.
  for (const auto& claimer : it->second.standing) {
    // Recorded under the same hold of mutex_ as the answer, so the claimer cannot withdraw between
    // the two.
    if (claimer != self) it->second.relied.insert(claimer);
  }
  return !it->second.Empty();
}

}  // namespace freeipa
