#include "brackenfold/freeipa/membership_keys.h"

#include <algorithm>

#include "brackenfold/freeipa/convert.h"
#include "freeipa/refused_members.h"

namespace brackenfold::membership_detail {

// Names as a parent lists them, keyed as stored: no lookup.
std::set<std::string> HeldKeys(const MemberKind& kind, const Texts& held) {
  std::set<std::string> out;
  for (const auto& t : held) out.insert(freeipa::MemberNameKey(kind.ipa_kind, t));
  return out;
}

bool HeldBy(NameKeys& keys, const MemberKind& kind, const std::set<std::string>& held, const std::string& name) {
  return held.count(keys(kind, name)) > 0;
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

// The state's list less what the server no longer holds, in the state's
// spelling and order; null when nothing is left.
fw::List KeepHeld(NameKeys& keys, const MemberKind& kind, const fw::List& state, const Texts& server) {
  const std::set<std::string> held = HeldKeys(kind, server);
  Texts kept;
  for (const auto& text : state.ValueStrings()) {
    if (HeldBy(keys, kind, held, text)) kept.push_back(text);
  }
  return kept.empty() ? fw::List::Null() : ListValue(kept);
}

// Go's "%v" of a list of texts: [a b].
std::string GoList(const Texts& texts) {
  std::string out = "[";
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
      if (!kind) kind = i;
    }
    if (kind) out[*kind].push_back(r.Name);
  }
  return out;
}

bool AnyRefused(const std::vector<Texts>& refused) {
  return std::any_of(refused.begin(), refused.end(), [](const Texts& t) { return !t.empty(); });
}

freeipa::FailedOperations WithoutAbsent(const freeipa::FailedOperations& failed) {
  freeipa::FailedOperations out = failed;
  for (auto& [attribute, kinds] : out) {
    for (auto& [kind, list] : kinds) {
      std::erase_if(list, [&, &attr = attribute, &k = kind](const freeipa::failedOperation& op) {
        return freeipa::NotAMember({attr, k, op.Name, op.Reason});
      });
    }
  }
  return out;
}

std::string StillOn(const std::string& parent, const std::vector<Texts>& still) {
  Texts names;
  for (const auto& t : still) names.insert(names.end(), t.begin(), t.end());
  return GoList(names) + " still on " + parent + " after their removal";
}

}  // namespace brackenfold::membership_detail
