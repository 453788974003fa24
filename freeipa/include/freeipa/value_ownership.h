// What a membership resource may call its own on a parent after an update
// or a destroy that wrote to it, whether the apply went through, failed or
// was cut. Both programs decide it here, from what each write did and never
// from the plan:
// - a write that was answered counts as answered, one that was not sent as
//   if the apply had not run;
// - a write whose reply was lost is settled by one show of the parent after
//   the break; only where that show fails too does the value count as
//   maybe held, which keeps it the resource's;
// - a value removed for certain, or given up to another membership that
//   claimed it in the same apply, is no longer the resource's from that
//   moment, whatever the apply does next: no later apply of the resource
//   takes it off. A value the resource meant to take off is given up so
//   wherever it stopped, whether or not its removal was sent;
// - a value the resource claimed is its own wherever the parent holds it,
//   whether it added it or found it held: a claim binds the claimer in
//   every state it writes after the claim, so that a giver that left the
//   value to it never leaves it in no state;
// - a removal whose reply was lost and that one show proves did not run is
//   sent once more, unless another membership claims the value (ResendDue):
//   FreeIPA counts "not a member" as done, so a taker that claims later
//   finds the parent as the removal left it.
// Nothing of it outlives the operation: the resource writes its state and
// record from the fates, and the next operation starts from those.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "freeipa/member_claims.h"
#include "freeipa/name_values.h"
#include "freeipa/status.h"
#include "freeipa/value_removal.h"

namespace freeipa {

// How one write ended, by the status its command returned.
enum class WriteEnd {
  kDone,        // answered, and it did what was asked
  kRefused,     // answered with FreeIPA's refusal: nothing changed
  kNotSent,     // it never left, or was never tried
  kUnanswered,  // it went out and no answer was read: it may have run
};
WriteEnd WriteEndOf(const Status& status);

class ValueOwnership {
 public:
  enum class Fate { kOwned, kMaybeHeld, kNotOwned };

  explicit ValueOwnership(std::vector<NameList> lists) : lists_(std::move(lists)) {}

  // The resource held `v` before the apply (its record, or what a name of
  // its state stands for on the parent).
  void Owned(const ListedValue& v);
  // The apply asked FreeIPA to take `v` off, or to put it on, and the write
  // that carried it ended so. A later write of the same value replaces it.
  // A removal planned and not yet sent is recorded as kNotSent: a claim of
  // another membership frees it wherever the apply stops.
  void Removed(const ListedValue& v, WriteEnd end);
  void Added(const ListedValue& v, WriteEnd end);
  // The resource claimed `v` in this apply, the configuration wanting it;
  // `held`: whether the show after the claim found it (none: not shown);
  // `also`: the other claim keys it was claimed under (its name's
  // spelling). The claim binds: the value is the resource's wherever it is
  // held, and maybe held where nothing shows it since.
  void Claimed(const ListedValue& v, std::optional<bool> held, std::vector<std::string> also = {});
  // A claimer that failed: what it claimed and did not add stays its own
  // only where a giver relied on the claim; `bound` is asked with the
  // value's claim keys (its claim, then `also`) and whether the claim's
  // show found it held, and withdraws them where no giver relied on them.
  // What was held before stays the giver's.
  void KeepRelied(const std::function<bool(const std::vector<std::string>& keys, bool found_held)>& bound);
  // Another membership of the parent claimed `v` in this apply and this
  // resource leaves it to it.
  void GivenUp(const ListedValue& v);

  // Whether a write's reply was lost, or a claimed value's holding is
  // unknown, so that one show of the parent is due.
  bool ShowDue() const;
  // What one show of the parent after the writes found (by list): it
  // decides every value. Without one (none was due, or it failed), each
  // value is decided by what its write did.
  void Shown(const std::vector<HeldList>& held);
  // A value that was to go, may still be held, and that another membership
  // claims by now (asked after any show) was given up: that membership put
  // it back after this resource took it off, or will.
  void GiveUpClaimed(const std::function<bool(const ListedValue&)>& claimed_by_others);
  // After a show: the values whose removal went without an answer, that
  // the show finds still held and that no other membership claims. The
  // removal did not run: the caller sends it once more, under the same
  // hold of the values, and records how that ended (Resent).
  std::vector<ListedValue> ResendDue(const std::function<bool(const ListedValue&)>& claimed_by_others) const;
  void Resent(const ListedValue& v, WriteEnd end);

  Fate FateOf(const ListedValue& v) const;
  // The resource keeps `v` in its state and record: owned, or maybe held.
  bool Keeps(const ListedValue& v) const { return FateOf(v) != Fate::kNotOwned; }

 private:
  enum class Write { kNone, kRemove, kAdd };
  struct Entry {
    ListedValue value;
    bool owned_before = false;
    Write write = Write::kNone;
    WriteEnd end = WriteEnd::kNotSent;
    bool given_up = false;
    bool claimed = false;
    std::vector<std::string> also;  // other keys of the claim
    std::optional<bool> held_at_claim;  // by the show after the claim
    std::optional<bool> held_after;  // by the show that settled it
  };
  Entry& EntryOf(const ListedValue& v);
  std::string KeyOf(const ListedValue& v) const;

  std::vector<NameList> lists_;
  std::map<std::string, Entry> entries_;  // by list index and claim key
};

// One object whose values resources own apart from each other (DNS record
// values under a name, a sudo rule's options, an automember rule's
// expressions), each value by its claim key.
struct ValueObject {
  std::shared_ptr<MemberClaims> claims;  // none: nothing is claimed
  std::string relation, parent;          // as the values are claimed
  // The keys the object holds now (a show); an object that is gone holds
  // none.
  std::function<Result<std::set<std::string>>()> held_now;
  // Sends the removal of `keys` once more.
  std::function<Status(const std::vector<std::string>& keys)> remove;

  // Whether another resource claims `key` (a value left on the object,
  // never removed again), and whether that claim stands (the value is
  // given up to it).
  bool ClaimedByOthers(const std::string& key) const;
  bool GivenUpTo(const std::string& key) const;
};

// For a resource that owns values of `object`: the keys it still owns
// after one removal of `keys` ended with `removal`, sent under a hold of
// them that lasts through this call. A key another resource's standing
// claim holds by now was given up, sent or not (`removal` of a removal
// never sent is kNotSent); one only stranded claims hold stays owned. After a lost reply, one show of the object settles each key;
// one the show finds still held and no other claims is removed once more.
// Where the show fails too, the keys stay maybe held, and owned.
std::set<std::string> OwnedAfterRemoval(const ValueObject& object, const std::vector<std::string>& keys,
                                        const Status& removal);

// Whether a removal can reach `v` on a parent holding `held` now, with
// nothing else going: a stale external value whose spelling names a member
// that stays is out of every request's reach (FreeIPA's remove takes the
// member, delattr refuses to leave the attribute non-empty).
bool RemovalReaches(const std::vector<NameList>& lists, const std::vector<HeldList>& held, const ListedValue& v,
                    bool delattr_hosts);

// The error of a giver that left values (named) on `parent` for a
// resource of the same apply that claimed them and failed before it
// recorded them: they stay the giver's, and the next apply settles them.
std::string StrandedValues(const std::string& parent, const std::vector<std::string>& named);

// The warning for values (described) of a parent that a resource stored
// and keeps as its own though no request can take them off while a member
// of their name stays: they go once that member goes.
std::string UnreachableWarning(const std::string& parent, const std::vector<std::string>& described);
// The warning of a destroy that leaves such values (described) of a name
// another membership keeps: they go with that name's other forms.
std::string LeftWithKeptNameWarning(const std::string& parent, const std::vector<std::string>& described);

}  // namespace freeipa
