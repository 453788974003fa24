/*
 * Decides, value by value, what a resource still owns after an apply. Each value has one entry,
 * which collects prior ownership, the last write and how it ended, claims, and what a show of the
 * object found; FateOf weighs these facts. While ShowDue says the writes leave a fate open, the
 * caller passes a fresh show to Shown, sends again what ResendDue lists and records that with
 * Resent. GiveUpClaimed reads the latest show, so it comes after these and before the fates are
 * read. OwnedAfterRemoval runs this sequence for keys removed in one request.
 */
#include "freeipa/value_ownership.h"

#include <algorithm>

#include "freeipa/server_answered.h"
#include "freeipa/text.h"

namespace freeipa {

WriteEnd WriteEndOf(const Status& status) {
  if (status.ok()) return WriteEnd::kDone;
  // Asked before ServerAnswered, so that kRefused and kNotSent are left for writes that did not
  // run; FateOf relies on this when it falls back to prior ownership for both.
  if (MayHaveRun(status)) return WriteEnd::kUnanswered;
  return ServerAnswered(status) ? WriteEnd::kRefused : WriteEnd::kNotSent;
}

// The index keeps lists apart even where they share an attribute: an external "devs" under lists 0
// and 1 makes two entries. An index past lists_ gets an empty NameList instead of an out-of-range
// read.
std::string ValueOwnership::KeyOf(const ListedValue& v) const {
  const NameList list = v.list < lists_.size() ? lists_[v.list] : NameList{};
  return std::to_string(v.list) + "\n" + v.value.Claim(list);
}

ValueOwnership::Entry& ValueOwnership::EntryOf(const ListedValue& v) {
  auto [it, added] = entries_.try_emplace(KeyOf(v));
  // The first spelling recorded stays, and it is the one ResendDue hands back.
  if (added) it->second.value = v;
  return it->second;
}

void ValueOwnership::Owned(const ListedValue& v) { EntryOf(v).owned_before = true; }

void ValueOwnership::Removed(const ListedValue& v, WriteEnd end) {
  Entry& e = EntryOf(v);
  e.write = Write::kRemove;
  e.end = end;
}

void ValueOwnership::Added(const ListedValue& v, WriteEnd end) {
  Entry& e = EntryOf(v);
  e.write = Write::kAdd;
  e.end = end;
}

void ValueOwnership::GivenUp(const ListedValue& v) { EntryOf(v).given_up = true; }

void ValueOwnership::Claimed(const ListedValue& v, std::optional<bool> held, std::vector<std::string> also) {
  Entry& e = EntryOf(v);
  e.claimed = true;
  // An empty `held` means no show told; an earlier answer is kept.
  if (held) e.held_at_claim = held;
  for (auto& key : also) {
    if (std::find(e.also.begin(), e.also.end(), key) == e.also.end()) e.also.push_back(std::move(key));
  }
}

void ValueOwnership::KeepRelied(
    const std::function<bool(const std::vector<std::string>& keys, bool found_held)>& bound) {
  for (auto& [key, e] : entries_) {
    const bool added = e.write == Write::kAdd && (e.end == WriteEnd::kDone || e.end == WriteEnd::kUnanswered);
    // Values owned before or added, even by an add without an answer, stay the resource's without
    // anyone relying on the claim. An add that was refused or never sent is still asked about.
    if (!e.claimed || e.owned_before || added) continue;
    std::vector<std::string> keys{e.value.value.Claim(e.value.list < lists_.size() ? lists_[e.value.list] : NameList{})};
    keys.insert(keys.end(), e.also.begin(), e.also.end());
    // Only a claim whose show found the value absent passes false; an unset held_at_claim compares
    // unequal to false and passes true.
    if (!bound(keys, e.held_at_claim != false)) e.claimed = false;
  }
}

bool ValueOwnership::ShowDue() const {
  for (const auto& [key, e] : entries_) {
    // Tests that held_after is set, not that it is true: a show that found the value gone settles
    // it too.
    if (e.given_up || e.held_after) continue;
    if (e.write != Write::kNone && e.end == WriteEnd::kUnanswered) return true;
    // A claim whose value nothing showed since, that no answered add or
    // prior ownership makes the resource's.
    const bool known = e.held_at_claim || (e.write == Write::kAdd && e.end == WriteEnd::kDone) ||
                       (e.owned_before && e.write == Write::kNone);
    if (e.claimed && !known) return true;
  }
  return false;
}

void ValueOwnership::Shown(const std::vector<HeldList>& held) {
  for (auto& [key, e] : entries_) {
    const size_t i = e.value.list;
    // Overwrites the previous show. A list without an element in `held` counts as not holding the
    // value, so `held` needs one element per list, in the order of lists_.
    e.held_after = i < held.size() && i < lists_.size() && held[i].Holds(lists_[i], e.value.value);
  }
}

void ValueOwnership::GiveUpClaimed(const std::function<bool(const ListedValue&)>& claimed_by_others) {
  for (auto& [key, e] : entries_) {
    // What this resource claims itself it keeps: the claim asked about may
    // be its own.
    const bool may_be_held = !e.held_after.has_value() || *e.held_after;
    // How the removal ended does not matter: even one never sent yields to the claimant. Only a
    // show that found the value gone rules this out, as nothing is left to give.
    if (e.write == Write::kRemove && !e.claimed && may_be_held && claimed_by_others(e.value)) e.given_up = true;
  }
}

std::vector<ListedValue> ValueOwnership::ResendDue(
    const std::function<bool(const ListedValue&)>& claimed_by_others) const {
  std::vector<ListedValue> out;
  for (const auto& [key, e] : entries_) {
    if (e.given_up || e.write != Write::kRemove || e.end != WriteEnd::kUnanswered) continue;
    // Without a show held_after is unset and nothing is due. A value claimed by others is left
    // out, since a second removal would take it off its claimant.
    if (e.held_after == true && !claimed_by_others(e.value)) out.push_back(e.value);
  }
  return out;
}

void ValueOwnership::Resent(const ListedValue& v, WriteEnd end) {
  Entry& e = EntryOf(v);
  e.write = Write::kRemove;
  e.end = end;
  e.held_after.reset();  // the show came before the removal sent again
}

// Strongest fact first: given up, then the show, then the write's end, then the claim.
ValueOwnership::Fate ValueOwnership::FateOf(const ListedValue& v) const {
  auto it = entries_.find(KeyOf(v));
  if (it == entries_.end()) return Fate::kNotOwned;
  const Entry& e = it->second;
  if (e.given_up) return Fate::kNotOwned;
  const Fate before = e.owned_before ? Fate::kOwned : Fate::kNotOwned;
  if (e.held_after.has_value()) {
    if (!*e.held_after) return Fate::kNotOwned;
    // Held after the apply: its add, a removal that did not take, or what
    // it claimed.
    return e.write == Write::kNone && !e.claimed ? before : Fate::kOwned;
  }
  Fate by_write = before;
  switch (e.end) {
    case WriteEnd::kDone:
      // Returns at once, so an answered removal is not turned into kMaybeHeld by the claim rules
      // below.
      if (e.write == Write::kRemove) return Fate::kNotOwned;
      by_write = e.write == Write::kAdd ? Fate::kOwned : before;
      break;
    case WriteEnd::kUnanswered:
      by_write = e.write == Write::kNone ? before : Fate::kMaybeHeld;
      break;
    case WriteEnd::kRefused:
    case WriteEnd::kNotSent:
      break;
  }
  if (!e.claimed || by_write == Fate::kOwned) return by_write;
  // The claim binds: what its show found held is the resource's; what
  // nothing showed since may be held.
  if (e.held_at_claim == true) return Fate::kOwned;
  // Unset, not false: after a refused add of a value not owned before, a claim without a show
  // gives kMaybeHeld, while one that found it absent gives kNotOwned.
  if (!e.held_at_claim && by_write == Fate::kNotOwned) return Fate::kMaybeHeld;
  return by_write;
}

bool ValueObject::ClaimedByOthers(const std::string& key) const {
  return claims && claims->Claimed(relation, parent, key);
}

bool ValueObject::GivenUpTo(const std::string& key) const {
  // ClaimedByOthers comes first because it also checks that `claims` is not null.
  return ClaimedByOthers(key) && !claims->Stranded(relation, parent, key);
}

std::set<std::string> OwnedAfterRemoval(const ValueObject& object, const std::vector<std::string>& keys,
                                        const Status& removal) {
  // The keys come in the form their object compares them in: a kind whose
  // names compare exactly (as sudo commands do) keeps them so.
  const NameList list{"sudocmd", ""};
  ValueOwnership ownership({list});
  auto value_of = [](const std::string& key) { return ListedValue{0, NameValue{false, key}}; };
  for (const auto& key : keys) {
    ownership.Owned(value_of(key));
    ownership.Removed(value_of(key), WriteEndOf(removal));
  }
  const auto claimed = [&](const ListedValue& v) { return object.ClaimedByOthers(v.value.key); };
  // If the show fails or cannot be made, unanswered keys stay kMaybeHeld and are returned as owned
  // unless given up below.
  if (ownership.ShowDue() && object.held_now) {
    if (auto held = object.held_now(); held.ok()) {
      std::vector<std::string> members(held->begin(), held->end());
      ownership.Shown({HeldList{members, {}}});
      // What the show proves did not go, and nothing claims, goes once more.
      std::vector<std::string> again;
      for (const auto& v : ownership.ResendDue(claimed)) again.push_back(v.value.key);
      if (!again.empty() && object.remove) {
        const WriteEnd end = WriteEndOf(object.remove(again));
        for (const auto& key : again) ownership.Resent(value_of(key), end);
      }
    }
  }
  // Stricter than the test used for sending again: a stranded claim stops the second removal, yet
  // the key stays owned.
  ownership.GiveUpClaimed([&](const ListedValue& v) { return object.GivenUpTo(v.value.key); });
  std::set<std::string> out;
  for (const auto& key : keys) {
    if (ownership.Keeps(value_of(key))) out.insert(key);
  }
  return out;
}

// Also true for a value that is not held, as the plan lists only held values as unreachable.
bool RemovalReaches(const std::vector<NameList>& lists, const std::vector<HeldList>& held, const ListedValue& v,
                    bool delattr_hosts) {
  return PlanValueRemoval(lists, held, {v}, delattr_hosts).unreachable.empty();
}

namespace {

// What both warnings say of values no request reaches, before what becomes
// of them.
std::string OutOfReach(const std::string& parent, const std::vector<std::string>& described) {
  return CommaJoined(described) + " stays on " + parent +
         ": it was stored for a name that now stands for another value, and FreeIPA takes no such value off by "
         "itself while a member of its name stays on it.";
}

}  // namespace

std::string StrandedValues(const std::string& parent, const std::vector<std::string>& named) {
  return CommaJoined(named) + " left on " + parent +
         ": another resource of this apply claimed it and failed before recording it, so it stays this "
         "resource's; apply again to settle it";
}

std::string UnreachableWarning(const std::string& parent, const std::vector<std::string>& described) {
  return OutOfReach(parent, described) +
         " It is kept as this resource's and goes once that member goes, or once it is the last value of its "
         "attribute.";
}

std::string LeftWithKeptNameWarning(const std::string& parent, const std::vector<std::string>& described) {
  return OutOfReach(parent, described) +
         " Another membership keeps the name; the value goes with the name's other forms once the name leaves the "
         "configuration.";
}

}  // namespace freeipa
