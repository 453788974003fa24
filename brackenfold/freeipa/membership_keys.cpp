/*
 * Works out which value a configured member name stands for and carries that answer between runs
 * in private state. The constructor loads what was stored, Value and Holds settle names into
 * decided_ as they are asked about, and Keep writes the outcome back, so it has to run after the
 * names are settled. Lookup errors go to Fail instead of being returned, which means an empty or
 * false answer may also stand for an error. The free functions below compare names through the
 * same keys, sort refused members by kind and word the messages about members left behind.
 */
#include "brackenfold/freeipa/membership_keys.h"

#include <algorithm>

#include "brackenfold/freeipa/convert.h"
#include "freeipa/json.h"
#include "freeipa/object_lookup.h"
#include "freeipa/refused_members.h"
#include "freeipa/value_ownership.h"

namespace brackenfold::membership_detail {


NameKeys::NameKeys(const freeipa::Client& client, const fw::PrivateState& stored)
    : values_(freeipa::ObjectLookup(client)) {
  // Hosts are restored before the recorded values are looked at, so the early returns below for
  // absent or unreadable values don't lose them.
  if (auto json = stored.GetKey(kStoredHostsKey)) values_.hosts().RememberAll(*json);
  auto json = stored.GetKey(kStoredValuesKey);
  if (!json) return;
  auto parsed = freeipa::Json::Parse(*json);
  if (!parsed.ok() || parsed->kind() != freeipa::Json::Kind::kObject) return;
  for (const auto& [attribute, names] : parsed->as_object()) {
    if (names.kind() != freeipa::Json::Kind::kObject) continue;
    for (const auto& [name, claim] : names.as_object()) {
      // A claim that isn't a string is skipped on its own; the other names of the attribute still
      // load.
      if (claim.kind() == freeipa::Json::Kind::kString) recorded_[attribute][name] = claim.as_string();
    }
  }
}

std::optional<freeipa::NameValue> NameKeys::Value(std::string_view attribute, const freeipa::NameList& list,
                                                  const std::string& name, const freeipa::HeldList* held) {
  auto& decided = decided_[std::string(attribute)];
  // The first value settled for a name under an attribute is final for this object, so later calls
  // agree with it whatever list they pass in held.
  if (auto it = decided.find(name); it != decided.end()) return it->second;
  auto value = values_.Of(list, name, held);
  if (!value.ok()) {
    // A name that matches several hosts gives no value but isn't recorded as a failure here;
    // NotHeld can report it later. Neither outcome is cached, so the next call looks the name up
    // again.
    if (!freeipa::FoundSeveralHosts(value.status())) Fail(value.status());
    return std::nullopt;
  }
  decided.emplace(name, *value);
  return *value;
}

bool NameKeys::Holds(std::string_view attribute, const freeipa::NameList& list, const std::string& name,
                     const freeipa::HeldList& held) {
  // A settled value is tested directly, so this answer can't differ from what Value returned for
  // the same name.
  if (auto it = decided_.find(attribute); it != decided_.end()) {
    if (auto v = it->second.find(name); v != it->second.end()) return held.Holds(list, v->second);
  }
  auto holds = values_.Holds(list, name, held);
  if (!holds.ok()) {
    if (!freeipa::FoundSeveralHosts(holds.status())) Fail(holds.status());
    return false;
  }
  // Held, the value is known without asking again.
  if (*holds) Value(attribute, list, name, &held);
  return *holds;
}

std::vector<freeipa::NameValue> NameKeys::FormsHeld(std::string_view attribute, const freeipa::NameList& list,
                                                    const std::string& name, const freeipa::HeldList& held) {
  auto forms = values_.FormsHeld(list, name, held);
  if (!forms.ok()) {
    Fail(forms.status());
    return {};
  }
  // The value recorded by an earlier run counts as a form too, but just when the held list still
  // has it and the lookup didn't already return it, so no form is listed twice.
  if (auto recorded = Recorded(attribute, list, name); recorded && held.Holds(list, *recorded) &&
                                                       std::find(forms->begin(), forms->end(), *recorded) == forms->end()) {
    forms->push_back(*recorded);
  }
  return *forms;
}

std::optional<freeipa::NameValue> NameKeys::Recorded(std::string_view attribute, const freeipa::NameList& list,
                                                     const std::string& name) const {
  auto it = recorded_.find(attribute);
  if (it == recorded_.end()) return std::nullopt;
  auto entry = it->second.find(name);
  if (entry == it->second.end()) return std::nullopt;
  // The stored claim is read back against the list it belongs to, so the caller must pass the list
  // that goes with the attribute.
  return freeipa::NameValue::FromClaim(list, entry->second);
}

std::vector<std::string> NameKeys::RecordedNames(std::string_view attribute) const {
  std::vector<std::string> out;
  if (auto it = recorded_.find(attribute); it != recorded_.end()) {
    for (const auto& [name, claim] : it->second) out.push_back(name);
  }
  return out;
}

// Rebuilds the stored record from the model: names found in neither the model nor stale drop out.
// Each configured name keeps one claim, either the value decided now or the one recorded before,
// and hosts collects the host names whose lookups are stored beside it.
void NameKeys::Keep(const MembershipType& type, const MembershipModel& model, fw::PrivateState& out,
                    const std::map<std::string, std::map<std::string, freeipa::NameValue>>& stale,
                    const StillOwned& owned) {
  Texts hosts;
  const auto id = model.Id.IsKnown() ? freeipa::SplitMembershipID(model.Id.ValueString()) : std::nullopt;
  freeipa::Json::Object record;
  auto keep = [&](std::string_view attribute, size_t i, const std::string& name) {
    const freeipa::NameList list = NameListOf(type, i);
    std::optional<freeipa::NameValue> decided;
    if (auto it = decided_.find(attribute); it != decided_.end()) {
      if (auto v = it->second.find(name); v != it->second.end()) decided = v->second;
    }
    const auto recorded = Recorded(attribute, list, name);
    bool pinned = pinned_.contains({std::string(attribute), name});
    // A value stored before that the resource still owns, another than the
    // name stands for now, is still to go: the record keeps it. One it no
    // longer owns is never written back.
    if (owned && recorded) pinned = pinned || (owned(i, *recorded) && decided != recorded);
    std::optional<std::string> claim;
    if (decided && !pinned) claim = decided->Claim(list);
    // The fallback to the old record. Without an owned callback it applies to any name that got no
    // claim above; with one, the name must be pinned or its recorded value still owned. A name
    // with neither value is left out.
    if (!claim && recorded && (!owned || pinned || owned(i, *recorded))) claim = recorded->Claim(list);
    if (!claim) return;
    auto& names = record[std::string(attribute)];
    if (names.kind() != freeipa::Json::Kind::kObject) names = freeipa::Json(freeipa::Json::Object{});
    names.as_object().insert_or_assign(name, freeipa::Json(*claim));
  };
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    const MemberKind& kind = type.kinds[i];
    for (const auto& name : model.List(i).ValueStrings()) {
      keep(kind.list, i, name);
      if (kind.ipa_kind == "host") hosts.push_back(name);
    }
    if (model.Single(i).IsKnown() && !model.Single(i).IsNull()) {
      keep(kind.single, i, model.Single(i).ValueString());
      if (kind.ipa_kind == "host") hosts.push_back(model.Single(i).ValueString());
    }
    // The host named in the identifier is kept as well, even when no list or single attribute of
    // the model mentions it.
    if (id && id->kind == kind.code && kind.ipa_kind == "host") hosts.push_back(id->member);
  }
  for (const auto& [attribute, names] : stale) {
    for (size_t i = 0; i < type.kinds.size(); ++i) {
      // An attribute may be either the list or the single form of a kind. One that matches no kind
      // of this type is not written.
      if (type.kinds[i].list != attribute && type.kinds[i].single != attribute) continue;
      const freeipa::NameList list = NameListOf(type, i);
      auto& entry = record[attribute];
      if (entry.kind() != freeipa::Json::Kind::kObject) entry = freeipa::Json(freeipa::Json::Object{});
      for (const auto& [name, value] : names) {
        // Claims written from the model win; a stale value fills in just for names that have none
        // yet.
        if (!entry.as_object().contains(name)) entry.as_object().insert_or_assign(name, freeipa::Json(value.Claim(list)));
      }
    }
  }
  out.SetKey(kStoredHostsKey, values_.hosts().StoredJson(hosts));
  out.SetKey(kRetiredLeftToOthersKey, "");
  std::string text;
  if (!record.empty()) {
    auto dumped = freeipa::Json(std::move(record)).Dump();
    if (dumped.ok()) text = *dumped;
  }
  // The key is written even when there is nothing to record or the dump failed, so the text of an
  // earlier run never lingers.
  out.SetKey(kStoredValuesKey, text);
}

void NameKeys::NotHeld(const MemberKind& kind, const std::string& name, const Texts& held) {
  const freeipa::Status several = values_.hosts().Ambiguity(kind.ipa_kind, name);
  // The first failure stays: an ambiguity is reported just when no status has been set before it.
  if (several.ok() || !status_.ok()) return;
  // If exactly one held host falls under the label, the error names it; with none or several, that
  // part is left empty.
  const Texts under = freeipa::HostsUnderLabel(freeipa::HostNameKey(name), held);
  status_ = freeipa::SeveralHostsStatus(name, under.size() == 1 ? under.front() : "", several);
}

void AddDescribed(Texts& texts, const std::string& text) {
  // Adds a text once and keeps the order of first appearance.
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

// Whether configured names `texts` hold `name`: two spellings of one
// member (Alice and alice, web1 and the host it finds) are one.
bool Holds(NameKeys& keys, const MemberKind& kind, const Texts& texts, const std::string& name) {
  const std::string key = keys(kind, name);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return keys(kind, t) == key; });
}

Texts Without(NameKeys& keys, const MemberKind& kind, const Texts& from, const Texts& drop) {
  Texts out;
  for (const auto& s : from) {
    if (!Holds(keys, kind, drop, s)) out.push_back(s);
  }
  return out;
}

// Unlike Without, this compares the names alone and needs no NameKeys, so a short host name isn't
// resolved through keys before it is matched.
Texts WithoutNames(const MemberKind& kind, const Texts& from, const Texts& drop) {
  Texts out;
  for (const auto& s : from) {
    const bool dropped = std::any_of(drop.begin(), drop.end(), [&](const std::string& d) {
      return freeipa::SameMemberName(kind.ipa_kind, s, d);
    });
    if (!dropped) out.push_back(s);
  }
  return out;
}

// Go's "%v" of a list of texts: [a b].
std::string GoList(const Texts& texts) {
  std::string out = "[";
  // The space goes before each text but the first, so an empty list gives "[]".
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out + "]";
}

// The refused members of each kind; the rest of what was sent went in.
// Kinds that FreeIPA reports alike (a group's groups and its external
// members) are told apart by the names sent.
std::vector<Texts> RefusedByKind(NameKeys& keys, const MembershipType& type, const MemberLists& sent,
                                 const MemberCommandOutcome& outcome) {
  std::vector<Texts> out(type.kinds.size());
  const freeipa::SentMemberKey sent_key = [&](const std::string& ipa_kind, const std::string& name) {
    for (const auto& k : type.kinds) {
      // The first kind with this ipa_kind supplies the key, even if several share it; a kind the
      // type doesn't have falls back to the plain name key.
      if (k.ipa_kind == ipa_kind) return keys(k, name);
    }
    return freeipa::MemberNameKey(ipa_kind, name);
  };
  for (const auto& r : freeipa::RefusedMembers(outcome.failed, outcome.parent, sent_key)) {
    std::optional<size_t> kind;
    for (size_t i = 0; i < type.kinds.size(); ++i) {
      if (type.kinds[i].ipa_kind != r.Kind) continue;
      if (i < sent.size() && sent[i] && Holds(keys, type.kinds[i], *sent[i], r.Name)) {
        kind = i;
        break;
      }
      // The first kind that matches is just a fallback. If kinds 0 and 2 share an ipa_kind and the
      // name was sent under 2, kind is set to 0 here and then replaced by 2. A refusal that
      // matches no kind is dropped.
      if (!kind) kind = i;
    }
    if (kind) out[*kind].push_back(r.Name);
  }
  return out;
}

bool AnyRefused(const std::vector<Texts>& refused) {
  // The outer vector has an entry per kind even when nothing was refused, so its size says
  // nothing; the inner lists have to be checked.
  return std::any_of(refused.begin(), refused.end(), [](const Texts& t) { return !t.empty(); });
}

freeipa::FailedOperations WithoutAbsent(const freeipa::FailedOperations& failed) {
  freeipa::FailedOperations out = failed;
  for (auto& [attribute, kinds] : out) {
    for (auto& [kind, list] : kinds) {
      // Works on the copy, so the caller's failures stay intact. Lists that end up empty keep
      // their attribute and kind entries, so a non-empty map doesn't mean that failures remain.
      std::erase_if(list, [&, &attr = attribute, &k = kind](const freeipa::failedOperation& op) {
        return freeipa::NotAMember({attr, k, op.Name, op.Reason});
      });
    }
  }
  return out;
}

std::string StillOn(const std::string& parent, const std::vector<Texts>& still) {
  Texts names;
  // The kinds are flattened in order: a and b under different kinds on parent p read "[a b] still
  // on p after their removal".
  for (const auto& t : still) names.insert(names.end(), t.begin(), t.end());
  return GoList(names) + " still on " + parent + " after their removal";
}


std::string StrandedOn(const std::string& parent, const std::vector<Texts>& stranded) {
  Texts names;
  for (const auto& s : stranded) names.insert(names.end(), s.begin(), s.end());
  return freeipa::StrandedValues(parent, names);
}

}  // namespace brackenfold::membership_detail
