#include "freeipa/value_ownership.h"

#include "freeipa/server_answered.h"

namespace freeipa {

WriteEnd WriteEndOf(const Status& status) {
  if (status.ok()) return WriteEnd::kDone;
  if (MayHaveRun(status)) return WriteEnd::kUnanswered;
  return ServerAnswered(status) ? WriteEnd::kRefused : WriteEnd::kNotSent;
}

std::string ValueOwnership::KeyOf(const ListedValue& v) const {
  const NameList list = v.list < lists_.size() ? lists_[v.list] : NameList{};
  return std::to_string(v.list) + "\n" + v.value.Claim(list);
}

ValueOwnership::Entry& ValueOwnership::EntryOf(const ListedValue& v) {
  auto [it, added] = entries_.try_emplace(KeyOf(v));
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

bool ValueOwnership::ShowDue() const {
  for (const auto& [key, e] : entries_) {
    if (e.write != Write::kNone && e.end == WriteEnd::kUnanswered) return true;
  }
  return false;
}

void ValueOwnership::Shown(const std::vector<HeldList>& held) {
  for (auto& [key, e] : entries_) {
    const size_t i = e.value.list;
    e.held_after = i < held.size() && i < lists_.size() && held[i].Holds(lists_[i], e.value.value);
  }
}

void ValueOwnership::GiveUpClaimed(const std::function<bool(const ListedValue&)>& claimed_by_others) {
  for (auto& [key, e] : entries_) {
    const bool may_be_held = !e.held_after.has_value() || *e.held_after;
    if (e.write == Write::kRemove && may_be_held && claimed_by_others(e.value)) e.given_up = true;
  }
}

ValueOwnership::Fate ValueOwnership::FateOf(const ListedValue& v) const {
  auto it = entries_.find(KeyOf(v));
  if (it == entries_.end()) return Fate::kNotOwned;
  const Entry& e = it->second;
  if (e.given_up) return Fate::kNotOwned;
  const Fate before = e.owned_before ? Fate::kOwned : Fate::kNotOwned;
  if (e.held_after.has_value()) {
    if (!*e.held_after) return Fate::kNotOwned;
    // Held after the apply: its add, or a removal that did not take.
    return e.write == Write::kNone ? before : Fate::kOwned;
  }
  switch (e.end) {
    case WriteEnd::kDone:
      if (e.write == Write::kRemove) return Fate::kNotOwned;
      return e.write == Write::kAdd ? Fate::kOwned : before;
    case WriteEnd::kUnanswered:
      return e.write == Write::kNone ? before : Fate::kMaybeHeld;
    case WriteEnd::kRefused:
    case WriteEnd::kNotSent:
      return before;
  }
  return before;
}

std::set<std::string> OwnedAfterRemoval(const std::vector<std::string>& keys, const Status& removal,
                                        const std::function<Result<std::set<std::string>>()>& held_now,
                                        const std::function<bool(const std::string&)>& claimed_by_others) {
  // The keys come in the form their object compares them in: a kind whose
  // names compare exactly (as sudo commands do) keeps them so.
  const NameList list{"sudocmd", ""};
  ValueOwnership ownership({list});
  for (const auto& key : keys) {
    const ListedValue v{0, NameValue{false, key}};
    ownership.Owned(v);
    ownership.Removed(v, WriteEndOf(removal));
  }
  if (ownership.ShowDue()) {
    if (auto held = held_now(); held.ok()) {
      std::vector<std::string> members(held->begin(), held->end());
      ownership.Shown({HeldList{members, {}}});
    }
  }
  ownership.GiveUpClaimed([&](const ListedValue& v) { return claimed_by_others(v.value.key); });
  std::set<std::string> out;
  for (const auto& key : keys) {
    if (ownership.Keeps({0, NameValue{false, key}})) out.insert(key);
  }
  return out;
}

bool RemovalReaches(const std::vector<NameList>& lists, const std::vector<HeldList>& held, const ListedValue& v,
                    bool delattr_hosts) {
  return PlanValueRemoval(lists, held, {v}, delattr_hosts).unreachable.empty();
}

namespace {

// What both warnings say of values no request reaches, before what becomes
// of them.
std::string OutOfReach(const std::string& parent, const std::vector<std::string>& described) {
  std::string names;
  for (const auto& d : described) names += (names.empty() ? "" : ", ") + d;
  return names + " stays on " + parent +
         ": it was stored for a name that now stands for another value, and FreeIPA takes no such value off by "
         "itself while a member of its name stays on it.";
}

}  // namespace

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
