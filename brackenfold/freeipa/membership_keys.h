// Members keyed as FreeIPA stores them, and what the private state keeps
// about them between operations.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/membership_model.h"
#include "freeipa/held_forms.h"
#include "freeipa/member_keys.h"
#include "freeipa/member_names.h"
#include "freeipa/membership_id.h"
#include "plugin/framework/data.h"

namespace brackenfold::membership_detail {

// Where the private state keeps what each short host name of the state
// stood for when FreeIPA stored it: {"web1": "web1.example.test", "app1":
// "app1"} (an external host kept as given). It lasts as long as the name is
// in the state, its identifier included.
constexpr std::string_view kStoredHostsKey = "stored_host_names";

// The names of one operation keyed as FreeIPA stores them (MemberKeys): a
// short host name by what it stood for when it was stored, else by the
// host the server finds for it now. A lookup that fails is the operation's
// error; the name keys as itself meanwhile.
class NameKeys {
 public:
  NameKeys(const freeipa::Client& client, const fw::PrivateState& stored)
      : keys_([&client](const std::string& name) -> freeipa::Result<std::string> {
          freeipa::HostShowArgs args{.Fqdn = name};
          auto res = client.HostShow(&args);
          if (!res.ok()) return res.status();
          return std::string(res->Result.Fqdn);
        }) {
    if (auto json = stored.GetKey(kStoredHostsKey)) {
      keys_.RememberAll(*json);
      recorded_.RememberAll(*json);
    }
  }

  // The name to send for a member the parent holds: a short host name as
  // what it stood for when stored, which FreeIPA finds however many hosts
  // share its label since.
  std::string Stored(const MemberKind& kind, const std::string& name) const {
    if (!freeipa::IsShortHostName(kind.ipa_kind, name)) return name;
    return keys_.StoredAs(name).value_or(name);
  }

  // A short host name the parent holds as an external value under that
  // spelling (`external`, as a show lists them) stands for that value from
  // now on, whatever host it finds, unless the record says FreeIPA stored
  // it as a host. So an import, an older state or an administrator's
  // external value means what the server holds.
  void AdoptExternal(const MemberKind& kind, const std::string& name, const std::optional<Texts>& external) {
    if (!freeipa::IsShortHostName(kind.ipa_kind, name) || !external) return;
    if (auto as = recorded_.StoredAs(name); as && freeipa::HostNameKey(*as) != freeipa::HostNameKey(name)) return;
    const std::string key = freeipa::HostNameKey(name);
    if (std::none_of(external->begin(), external->end(), [&](const auto& v) { return freeipa::HostNameKey(v) == key; })) {
      return;
    }
    keys_.Remember(name, name);
  }

  // Keeps in `out` what the short host names of `model` stood for, the
  // identifier's single host among them: it still names the member when
  // the attribute is respelled in full, and a delete sends it.
  void Keep(const MembershipType& type, const MembershipModel& model, fw::PrivateState& out) const {
    Texts hosts;
    const auto id = model.Id.IsKnown() ? freeipa::SplitMembershipID(model.Id.ValueString()) : std::nullopt;
    for (size_t i = 0; i < type.kinds.size(); ++i) {
      if (type.kinds[i].ipa_kind != "host") continue;
      for (const auto& name : model.List(i).ValueStrings()) hosts.push_back(name);
      if (model.Single(i).IsKnown() && !model.Single(i).IsNull()) hosts.push_back(model.Single(i).ValueString());
      if (id && id->kind == type.kinds[i].code) hosts.push_back(id->member);
    }
    out.SetKey(kStoredHostsKey, keys_.StoredJson(hosts));
  }

  // A name as configured or sent.
  std::string operator()(const MemberKind& kind, const std::string& name) {
    auto key = keys_.Key(kind.ipa_kind, name);
    if (key.ok()) return *key;
    if (status_.ok()) status_ = key.status();
    return freeipa::MemberNameKey(kind.ipa_kind, name);
  }
  // The key under which this process claims the member.
  std::string Claim(const MemberKind& kind, const std::string& name) {
    return freeipa::MemberClaimKey(kind.ipa_kind, (*this)(kind, name));
  }
  // The keys of the members `name` stands for: itself, or for a short host
  // name the host its record says FreeIPA stored and the host the server
  // finds for it now, whichever there are. A lookup that fails for want of
  // an answer is the operation's error.
  std::set<std::string> MemberKeysOf(const MemberKind& kind, const std::string& name) {
    if (!freeipa::IsShortHostName(kind.ipa_kind, name)) return {freeipa::MemberNameKey(kind.ipa_kind, name)};
    std::set<std::string> out;
    const std::string own = freeipa::HostNameKey(name);
    if (auto as = recorded_.StoredAs(name); as && freeipa::HostNameKey(*as) != own) {
      out.insert(freeipa::HostNameKey(*as));
    }
    auto found = keys_.FoundNow(name);
    if (found.ok()) {
      out.insert(freeipa::HostNameKey(*found));
    } else if (!freeipa::IsNotFound(found.status()) && !freeipa::FoundSeveralHosts(found.status()) && status_.ok()) {
      status_ = freeipa::Status::Wrap("looking up host " + name, found.status());
    }
    return out;
  }
  // What an add claims: each member the name stands for and, where the
  // parent keeps external values of the kind (in `external_attribute`), its
  // external value, which the parent may hold instead or beside.
  std::vector<std::string> Claims(const MemberKind& kind, const std::string& name,
                                  std::string_view external_attribute) {
    std::vector<std::string> out;
    for (const auto& key : MemberKeysOf(kind, name)) out.push_back(freeipa::MemberClaimKey(kind.ipa_kind, key));
    if (!external_attribute.empty()) {
      out.push_back(freeipa::ExternalClaimKey(external_attribute, kind.ipa_kind, name));
    }
    return out;
  }
  // A name a read finds the parent not to hold (`held`: its members of the
  // kind, external values aside) reads as gone, unless it is a short host
  // name that finds several hosts and no record says which it stood for:
  // then the operation's error is FreeIPA's answer, naming the host the
  // parent holds under that label.
  void NotHeld(const MemberKind& kind, const std::string& name, const Texts& held) {
    const freeipa::Status several = keys_.Ambiguity(kind.ipa_kind, name);
    if (several.ok() || !status_.ok()) return;
    const Texts under = freeipa::HostsUnderLabel(freeipa::HostNameKey(name), held);
    status_ = freeipa::SeveralHostsStatus(name, under.size() == 1 ? under.front() : "", several);
  }
  // Whether `name` is such a short host name (NotHeld).
  bool Ambiguous(const MemberKind& kind, const std::string& name) { return !keys_.Ambiguity(kind.ipa_kind, name).ok(); }
  // For a removal from a parent that holds `held` (as NotHeld): such a name
  // stands for the one host the parent holds under its label for the rest
  // of the operation, as if recorded, since FreeIPA's remove would refuse
  // the name; several held under it are the operation's error.
  void SettleForRemoval(const MemberKind& kind, const std::string& name, const Texts& held) {
    const freeipa::Status settled = keys_.SettleForRemoval(kind.ipa_kind, name, held);
    if (!settled.ok()) {
      if (status_.ok()) status_ = settled;
      return;
    }
    if (auto as = keys_.StoredAs(name)) recorded_.Remember(name, *as);
  }
  // The host a short host name stands for, or FreeIPA's answer when it
  // finds none or several; shares the operation's lookups and the record.
  freeipa::Result<std::string> Host(const std::string& name) { return keys_.HostKey(name); }
  const freeipa::Status& status() const { return status_; }

 private:
  freeipa::MemberKeys keys_;
  // What the private record alone says, without lookups.
  freeipa::MemberKeys recorded_{[](const std::string&) -> freeipa::Result<std::string> {
    return freeipa::Status::FromText("not recorded");
  }};
  freeipa::Status status_;
};

std::set<std::string> HeldKeys(const MemberKind& kind, const Texts& held);
bool HeldBy(NameKeys& keys, const MemberKind& kind, const std::set<std::string>& held, const std::string& name);
bool Holds(NameKeys& keys, const MemberKind& kind, const Texts& texts, const std::string& name);
Texts Without(NameKeys& keys, const MemberKind& kind, const Texts& from, const Texts& drop);
fw::List KeepHeld(NameKeys& keys, const MemberKind& kind, const fw::List& state, const Texts& server);
std::string GoList(const Texts& texts);
std::vector<Texts> RefusedByKind(NameKeys& keys, const MembershipType& type, const MemberLists& sent,
                                 const MemberCommandOutcome& outcome);
bool AnyRefused(const std::vector<Texts>& refused);
// A removal's report less the members it found absent ("This entry is not
// a member"): they are where the removal wanted them.
freeipa::FailedOperations WithoutAbsent(const freeipa::FailedOperations& failed);
// The names a removal left on `parent`, for an error.
std::string StillOn(const std::string& parent, const std::vector<Texts>& still);

// One list's change in an update: what is sent, and what the server
// accepted of it.
struct ListChange {
  const MemberKind* kind;
  Texts add, remove;
  Texts added, removed;

  // A name only respelled ("Alice" for alice) is neither added nor removed.
  ListChange(NameKeys& keys, const MemberKind& k, const fw::List& plan, const fw::List& state) : kind(&k) {
    if (plan == state) return;
    add = Without(keys, k, plan.ValueStrings(), state.ValueStrings());
    remove = Without(keys, k, state.ValueStrings(), plan.ValueStrings());
  }

  // The planned list when everything went through; otherwise the planned
  // elements the server holds, then the prior ones it still holds.
  fw::List Result(NameKeys& keys, const fw::List& plan, const fw::List& state) const {
    if (added.size() == add.size() && removed.size() == remove.size()) return plan;
    const Texts prior = state.ValueStrings();
    Texts out;
    for (const auto& t : plan.ValueStrings()) {
      if (Holds(keys, *kind, prior, t) || Holds(keys, *kind, added, t)) out.push_back(t);
    }
    for (const auto& t : prior) {
      if (!Holds(keys, *kind, out, t) && !Holds(keys, *kind, removed, t)) out.push_back(t);
    }
    if (out.empty() && plan.IsNull()) return fw::List::Null();
    return ListValue(out);
  }
};

}  // namespace brackenfold::membership_detail
