// What each configured name stands for on the parent (freeipa::NameValues,
// one decision for every path), and what the private state keeps of it
// between operations.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/membership_model.h"
#include "freeipa/member_keys.h"
#include "freeipa/member_names.h"
#include "freeipa/membership_id.h"
#include "freeipa/name_values.h"
#include "plugin/framework/data.h"

namespace brackenfold::membership_detail {

// Where the private state keeps what each short host name of the state
// stood for when FreeIPA stored it: {"web1": "web1.example.test", "app1":
// "app1"} (an external host kept as given). It lasts as long as the name is
// in the state, its identifier included.
constexpr std::string_view kStoredHostsKey = "stored_host_names";
// Where it keeps, by list (or single attribute), the value FreeIPA stored
// for each name: {"groups": {"devs": "externaluser:devs"}}. A name the
// state holds keeps its entry while it is there; one a refresh read as gone
// because it came to stand for another value (an object created or deleted
// by hand) keeps it while the parent still holds that value, so that the
// next apply takes it off.
constexpr std::string_view kStoredValuesKey = "stored_values";

// Where an earlier release kept, after a destroy that failed, what it left
// to other memberships. Nothing reads it: what a membership owns is in its
// state and record, so the key is dropped wherever the private state is
// written.
constexpr std::string_view kRetiredLeftToOthersKey = "left_to_others";

// One operation's names: what each stands for (the decision), keys for
// telling spellings apart, and the record.
class NameKeys {
 public:
  NameKeys(const freeipa::Client& client, const fw::PrivateState& stored);

  // The name to send for a member the parent holds: a short host name as
  // what it stood for when stored, which FreeIPA finds however many hosts
  // share its label since.
  std::string Stored(const MemberKind& kind, const std::string& name) const {
    if (!freeipa::IsShortHostName(kind.ipa_kind, name)) return name;
    return values_.hosts().StoredAs(name).value_or(name);
  }

  // What `name` of the list `attribute` stands for (freeipa::NameValues),
  // kept for the record. A lookup that fails for want of an answer is the
  // operation's error, and nullopt; so is a short host name that finds
  // several hosts, without the error (`Ambiguous` tells it).
  std::optional<freeipa::NameValue> Value(std::string_view attribute, const freeipa::NameList& list,
                                          const std::string& name, const freeipa::HeldList* held = nullptr);
  // Whether `held` holds what `name` stands for; as Value for failures.
  bool Holds(std::string_view attribute, const freeipa::NameList& list, const std::string& name,
             const freeipa::HeldList& held);
  // Every value `held` shows for a name that leaves (NameValues::FormsHeld).
  std::vector<freeipa::NameValue> FormsHeld(std::string_view attribute, const freeipa::NameList& list,
                                            const std::string& name, const freeipa::HeldList& held);
  // What the record says FreeIPA stored for `name` of `attribute` in an
  // earlier operation.
  std::optional<freeipa::NameValue> Recorded(std::string_view attribute, const freeipa::NameList& list,
                                             const std::string& name) const;
  // The record's names of `attribute`.
  std::vector<std::string> RecordedNames(std::string_view attribute) const;
  // Keep writes the record's value for `name` of `attribute`, not this
  // operation's decision: the value it stored is still to go.
  void KeepRecorded(std::string_view attribute, const std::string& name) {
    pinned_.emplace(std::string(attribute), name);
  }

  // Whether the resource still owns a value of kind i after the operation
  // (freeipa::ValueOwnership); none: every value it recorded or decided.
  using StillOwned = std::function<bool(size_t kind, const freeipa::NameValue&)>;
  // Keeps in `out` the record of `model`'s names: the short host names'
  // hosts (the identifier's single host among them: it still names the
  // member when the attribute is respelled in full), and each name's value,
  // decided in this operation or recorded before. A recorded value the
  // resource still owns that is another than the name stands for now stays
  // recorded (it is still to go). `stale` adds entries of names the state
  // no longer holds whose value stays on the parent.
  void Keep(const MembershipType& type, const MembershipModel& model, fw::PrivateState& out,
            const std::map<std::string, std::map<std::string, freeipa::NameValue>>& stale = {},
            const StillOwned& owned = {});

  // A name as configured or sent, keyed as FreeIPA stores it: a short host
  // name by what it stands for.
  std::string operator()(const MemberKind& kind, const std::string& name) {
    auto key = values_.hosts().Key(kind.ipa_kind, name);
    if (key.ok()) return *key;
    Fail(key.status());
    return freeipa::MemberNameKey(kind.ipa_kind, name);
  }
  // A name that a read finds the parent not to hold (`held`: its members of
  // the kind) reads as gone, unless it is a short host name that finds
  // several hosts and no record says which it stood for: then the
  // operation's error is FreeIPA's answer, naming the host the parent
  // holds under that label.
  void NotHeld(const MemberKind& kind, const std::string& name, const Texts& held);
  // Whether `name` is such a short host name (NotHeld).
  bool Ambiguous(const MemberKind& kind, const std::string& name) {
    return !values_.hosts().Ambiguity(kind.ipa_kind, name).ok();
  }
  // For a removal from a parent that holds `held` (its member hosts): such
  // a name stands for the one host the parent holds under its label for the
  // rest of the operation, as if recorded, since FreeIPA's remove would
  // refuse the name; several held under it are the operation's error.
  void SettleForRemoval(const MemberKind& kind, const std::string& name, const Texts& held) {
    const freeipa::Status settled = values_.hosts().SettleForRemoval(kind.ipa_kind, name, held);
    if (!settled.ok()) Fail(settled);
  }
  // The host a short host name stands for, or FreeIPA's answer when it
  // finds none or several; shares the operation's lookups and the record.
  freeipa::Result<std::string> Host(const std::string& name) { return values_.hosts().HostKey(name); }
  const freeipa::Status& status() const { return status_; }
  void Fail(const freeipa::Status& status) {
    if (status_.ok()) status_ = status;
  }

 private:
  freeipa::NameValues values_;
  // The record as the operation found it: attribute → name → claim key.
  std::map<std::string, std::map<std::string, std::string>, std::less<>> recorded_;
  // Values decided in this operation: attribute → name → value.
  std::map<std::string, std::map<std::string, freeipa::NameValue>, std::less<>> decided_;
  std::set<std::pair<std::string, std::string>> pinned_;  // KeepRecorded
  freeipa::Status status_;
};

// Adds `text` to `texts` unless it is there.
void AddDescribed(Texts& texts, const std::string& text);

bool Holds(NameKeys& keys, const MemberKind& kind, const Texts& texts, const std::string& name);
Texts Without(NameKeys& keys, const MemberKind& kind, const Texts& from, const Texts& drop);
// `from` less the names `drop` spells alike, as FreeIPA compares names
// (case), without asking what a short host name finds.
Texts WithoutNames(const MemberKind& kind, const Texts& from, const Texts& drop);
std::string GoList(const Texts& texts);
std::vector<Texts> RefusedByKind(NameKeys& keys, const MembershipType& type, const MemberLists& sent,
                                 const MemberCommandOutcome& outcome);
bool AnyRefused(const std::vector<Texts>& refused);
// A removal's report less the members it found absent ("This entry is not
// a member"): they are where the removal wanted them.
freeipa::FailedOperations WithoutAbsent(const freeipa::FailedOperations& failed);
// The names a removal left on `parent`, for an error.
std::string StillOn(const std::string& parent, const std::vector<Texts>& still);
// The names a removal left on `parent` for a membership that claimed them
// and failed before recording them, for an error.
std::string StrandedOn(const std::string& parent, const std::vector<Texts>& stranded);

// One list's change in an update: the names the plan brings in and those
// that leave ("Alice" for alice is neither); what the server accepted of
// them. On a parent that keeps external values a name that leaves takes
// its own forms off, less the values the plan's names stand for (the
// update decides by value); elsewhere a name is its member, and two names
// of one member (a short host name and its host's full name) are one
// (`keys` given).
struct ListChange {
  const MemberKind* kind;
  Texts add, remove;
  Texts added, removed;

  ListChange(const MemberKind& k, const fw::List& plan, const fw::List& state, NameKeys* keys = nullptr) : kind(&k) {
    if (plan == state) return;
    if (keys) {
      add = Without(*keys, k, plan.ValueStrings(), state.ValueStrings());
      remove = Without(*keys, k, state.ValueStrings(), plan.ValueStrings());
      return;
    }
    add = WithoutNames(k, plan.ValueStrings(), state.ValueStrings());
    remove = WithoutNames(k, state.ValueStrings(), plan.ValueStrings());
  }

  // The planned list when everything went through; otherwise the planned
  // elements the server holds, then the prior ones it still holds.
  fw::List Result(const fw::List& plan, const fw::List& state) const {
    if (added.size() == add.size() && removed.size() == remove.size()) return plan;
    const Texts prior = state.ValueStrings();
    auto in = [&](const Texts& texts, const std::string& name) { return WithoutNames(*kind, {name}, texts).empty(); };
    Texts out;
    for (const auto& t : plan.ValueStrings()) {
      if (in(prior, t) || in(added, t)) out.push_back(t);
    }
    for (const auto& t : prior) {
      if (!in(out, t) && !in(removed, t)) out.push_back(t);
    }
    if (out.empty() && plan.IsNull()) return fw::List::Null();
    return ListValue(out);
  }
};

}  // namespace brackenfold::membership_detail
