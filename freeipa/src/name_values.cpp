/*
 * Decides whether a name in a member list stands for a directory member or for an external value,
 * and which of these a parent holds. Names are reduced to comparison keys, so spellings that
 * differ only in ways the key ignores count as one value. Short host names are settled by a stored
 * record or a host lookup; other names by the values already held, then by a cached directory
 * lookup. Of picks a single form, Holds asks whether that form is present, and FormsHeld collects
 * every form present.
 */
#include "freeipa/name_values.h"

#include <algorithm>

#include "freeipa/error_codes.h"
#include "freeipa/member_names.h"

namespace freeipa {

NameValue NameValue::Member(std::string_view kind, std::string_view name) {
  return {false, MemberNameKey(kind, name)};
}

NameValue NameValue::External(std::string_view kind, std::string_view name) {
  // FreeIPA compares and stores external values lower-cased, whatever the
  // kind compares its members by.
  return {true, kind == "host" ? HostNameKey(name) : MemberNameKey("user", name)};
}

// The prefix keeps a member and an external value with the same key apart: "user:alice" against
// "externaluser:alice". FromClaim reads this text back, as FromDescribed does for the form with a
// space.
std::string NameValue::Claim(const NameList& list) const {
  return (external ? std::string(list.external_attribute) : std::string(list.kind)) + ":" + key;
}

std::string NameValue::Describe(const NameList& list) const {
  return (external ? std::string(list.external_attribute) : std::string(list.kind)) + " " + key;
}

namespace {

// "what<separator>key" as a value of `list`.
std::optional<NameValue> ValueOfParts(const NameList& list, std::string_view text, char separator) {
  // The split is at the first separator, so the key may contain more of them. The key is taken as
  // written, not normalised again.
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view what = text.substr(0, at), key = text.substr(at + 1);
  if (what == list.kind) return NameValue{false, std::string(key)};
  // Without the emptiness check, text starting with the separator would pass as an external value
  // of a list that has no external attribute.
  if (!list.external_attribute.empty() && what == list.external_attribute) return NameValue{true, std::string(key)};
  return std::nullopt;
}

}  // namespace

std::optional<NameValue> NameValue::FromDescribed(const NameList& list, std::string_view text) {
  return ValueOfParts(list, text, ' ');
}

std::optional<NameValue> NameValue::FromClaim(const NameList& list, std::string_view claim) {
  return ValueOfParts(list, claim, ':');
}

// Built from the external key whichever form the name takes, so "Alice" and "alice" in a user list
// both give "name:user:alice".
std::string SpellingClaim(const NameList& list, std::string_view name) {
  return "name:" + std::string(list.kind) + ":" + NameValue::External(list.kind, name).key;
}

// Returns the parent's own spelling, not the key: the value "ghost" finds a held "Ghost" and gives
// back "Ghost".
std::optional<std::string> HeldList::TextOf(const NameList& list, const NameValue& value) const {
  const auto& texts = value.external ? external : members;
  for (const auto& text : texts) {
    const NameValue held = value.external ? NameValue::External(list.kind, text) : NameValue::Member(list.kind, text);
    if (held.key == value.key) return text;
  }
  return std::nullopt;
}

NameValues::NameValues(Lookup lookup)
    : lookup_(lookup), hosts_([lookup](const std::string& name) { return lookup("host", name); }) {}

// Answers are cached by kind and exact spelling, so "Alice" and "alice" are looked up separately.
Result<std::string> NameValues::Found(std::string_view kind, const std::string& name) {
  auto at = std::make_pair(std::string(kind), name);
  if (auto it = found_.find(at); it != found_.end()) return it->second;
  auto found = lookup_(kind, name);
  // A missing entry is remembered like a found one; any other failure is not, so the next call
  // asks again.
  if (found.ok() || IsNotFound(found.status())) found_.emplace(std::move(at), found);
  if (!found.ok() && !IsNotFound(found.status())) {
    return Status::Wrap("looking up " + std::string(kind) + " " + name, found.status());
  }
  return found;
}

Result<NameValue> NameValues::OfShortHost(const NameList& list, const std::string& name) {
  const bool keeps_external = !list.external_attribute.empty();
  // The record: the host FreeIPA found when it stored the name, or the name
  // itself where it kept it as an external host.
  if (auto stored = hosts_.Recorded(name)) {
    // A record equal to the name means it was kept as external: "web1" recorded as "web1" gives
    // "externalhost:web1", while "app" recorded as "app.example.test" gives that host as a member.
    const bool as_given = HostNameKey(*stored) == HostNameKey(name);
    if (as_given && keeps_external) return NameValue::External(list.kind, name);
    return NameValue::Member(list.kind, *stored);
  }
  auto found = hosts_.FoundNow(name);
  if (found.ok()) return NameValue::Member(list.kind, *found);
  if (IsNotFound(found.status())) {
    return keeps_external ? NameValue::External(list.kind, name) : NameValue::Member(list.kind, name);
  }
  // Passed on unwrapped, so a caller can still recognise it with FoundSeveralHosts.
  if (FoundSeveralHosts(found.status())) return found.status();
  return Status::Wrap("looking up host " + name, found.status());
}

// The held values are optional and only spare a lookup; without them a name in a list that has an
// external attribute goes to the directory.
Result<NameValue> NameValues::Of(const NameList& list, const std::string& name, const HeldList* held) {
  if (IsShortHostName(list.kind, name)) return OfShortHost(list, name);
  const NameValue member = NameValue::Member(list.kind, name);
  if (list.external_attribute.empty()) return member;
  // This comes before the lookup, so a name held as a member stays one without asking the
  // directory.
  if (held && held->Holds(list, member)) return member;
  auto found = Found(list.kind, name);
  if (found.ok()) return NameValue::Member(list.kind, *found);
  if (IsNotFound(found.status())) return NameValue::External(list.kind, name);
  return found.status();
}

Result<bool> NameValues::Holds(const NameList& list, const std::string& name, const HeldList& held) {
  if (!IsShortHostName(list.kind, name)) {
    // Held in neither form, the name is not held, whatever it stands for.
    const bool as_member = held.Holds(list, NameValue::Member(list.kind, name));
    if (as_member || list.external_attribute.empty()) return as_member;
    // Past this point the name is held only as an external value, and the directory decides
    // whether that counts. "ghost", unknown there, is held; "alice", a known user, stands for the
    // member, which is absent, so the answer is false.
    if (!held.Holds(list, NameValue::External(list.kind, name))) return false;
  }
  auto value = Of(list, name, &held);
  if (!value.ok()) return value.status();
  return held.Holds(list, *value);
}

// Unlike Of, this can return several values for one name: "alice" held both ways gives the member,
// then the external value.
Result<std::vector<NameValue>> NameValues::FormsHeld(const NameList& list, const std::string& name,
                                                    const HeldList& held) {
  std::vector<NameValue> out;
  auto add = [&](const NameValue& value) {
    if (held.Holds(list, value) && std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  };
  if (IsShortHostName(list.kind, name)) {
    if (hosts_.Recorded(name)) {
      if (auto recorded = OfShortHost(list, name); recorded.ok()) add(*recorded);
    }
    // Asked even when a record exists, since the parent may hold the recorded host, the one found
    // now, or both; add drops duplicates and whatever is not held.
    auto found = hosts_.FoundNow(name);
    if (found.ok()) {
      add(NameValue::Member(list.kind, *found));
    } else if (FoundSeveralHosts(found.status())) {
      // FreeIPA's remove refuses such a name: it goes as the one host the
      // parent holds under its label; several held say nothing of which.
      const auto under = HostsUnderLabel(HostNameKey(name), held.members);
      if (under.size() > 1) return SeveralHostsStatus(name, "", found.status());
      if (under.size() == 1) add(NameValue::Member(list.kind, under.front()));
    } else if (!IsNotFound(found.status())) {
      return Status::Wrap("looking up host " + name, found.status());
    }
  } else {
    add(NameValue::Member(list.kind, name));
  }
  // Tried whatever the lookup found, so "web1" can yield its host and an external value of the
  // same spelling.
  if (!list.external_attribute.empty()) add(NameValue::External(list.kind, name));
  return out;
}

}  // namespace freeipa
