// Removing names from a parent that keeps the names it cannot find as
// external values (a sudo rule), where one name may be held in two forms.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"

namespace brackenfold::membership_detail {

namespace {

// One name to remove: what it stands for, the claim of each of its forms,
// and whether each goes (a form another membership claimed in this run
// stays, and so does one a configured name stands for).
struct Removal {
  size_t kind;
  std::string name;
  std::set<std::string> member_keys;
  freeipa::HeldForms forms;
  std::vector<std::string> member_claims;
  std::string external_claim;  // empty where the kind keeps none
  bool members_go = true;
  bool external_goes = true;
};

}  // namespace

std::set<std::string> MembershipResource::ConfiguredForms(NameKeys& keys, const MemberLists& configured,
                                                          const MemberLists& before) const {
  // A name held as a member keeps only that: its external value, where the
  // parent holds one too, may stand for a removed name of a kind sharing
  // the attribute (an unknown user beside the group of that name), and
  // goes with it.
  std::set<std::string> out;
  for (size_t i = 0; i < type_.kinds.size() && i < configured.size(); ++i) {
    const MemberKind& kind = type_.kinds[i];
    const std::string_view attribute = ExternalAttribute(i);
    for (const auto& name : configured[i].value_or(Texts{})) {
      const std::string key = keys(kind, name);
      const freeipa::HeldForms forms = FormsOf(before, i, name, {key});
      if (!forms.members.empty()) {
        out.insert(freeipa::MemberClaimKey(kind.ipa_kind, key));
      } else if (forms.external && !attribute.empty()) {
        out.insert(freeipa::ExternalClaimKey(attribute, kind.ipa_kind, name));
      }
    }
  }
  return out;
}

MembershipResource::RemoveOutcome MembershipResource::RemoveFromRule(const fw::Context& ctx, NameKeys& keys,
                                                                     const std::string& parent,
                                                                     const MemberLists& members,
                                                                     const MemberLists& configured,
                                                                     const MemberLists& before) const {
  const size_t n = type_.kinds.size();
  RemoveOutcome out{MemberCommandOutcome{}, std::vector<Texts>(n), std::vector<Texts>(n)};
  // Two names of one resource may stand for one form: a short host name
  // for the host listed in full beside it, an unknown group's name for the
  // unknown user of that name. The removal of the one leaves the other's.
  const std::set<std::string> kept = ConfiguredForms(keys, configured, before);
  auto is_kept_member = [&](size_t i, const std::string& member) {
    const std::string_view ipa_kind = type_.kinds[i].ipa_kind;
    return kept.contains(freeipa::MemberClaimKey(ipa_kind, freeipa::MemberNameKey(ipa_kind, member)));
  };
  // Each form is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share.
  std::vector<Removal> removals;
  std::vector<std::string> all_keys;
  for (size_t i = 0; i < n && i < members.size(); ++i) {
    const std::string_view ipa_kind = type_.kinds[i].ipa_kind, attribute = ExternalAttribute(i);
    for (const auto& name : members[i].value_or(Texts{})) {
      Removal r{.kind = i, .name = name, .member_keys = keys.MemberKeysOf(type_.kinds[i], name)};
      r.forms = FormsOf(before, i, name, r.member_keys);
      for (const auto& key : r.member_keys) r.member_claims.push_back(freeipa::MemberClaimKey(ipa_kind, key));
      if (!attribute.empty()) r.external_claim = freeipa::ExternalClaimKey(attribute, ipa_kind, name);
      all_keys.insert(all_keys.end(), r.member_claims.begin(), r.member_claims.end());
      if (!r.external_claim.empty()) all_keys.push_back(r.external_claim);
      removals.push_back(std::move(r));
    }
  }
  if (!keys.status().ok()) {
    out.sent = keys.status();
    return out;
  }
  freeipa::MemberClaims::MembersHold hold;
  if (claims_) hold = claims_->HoldMembers(type_.suffix, parent, all_keys);
  auto claimed = [&](const std::string& key) {
    return claims_ && !key.empty() && claims_->Claimed(type_.suffix, parent, key);
  };

  // First the members each name stands for, an external value as stored
  // where no member goes with it (FreeIPA takes it off for a name that is
  // no member), and a name held in no form as configured (FreeIPA answers
  // for it). Then the external values of names whose members went first.
  // External hosts go by delattr: the remove would look a short name up as
  // the host enrolled since.
  const bool delattr = static_cast<bool>(type_.commands.remove_external_hosts);
  MemberLists first(n), second(n);
  std::vector<Texts> external_hosts(n);
  // Two names may stand for one member ("web1" and its host's full name).
  auto add = [](MemberLists& lists, size_t i, const std::string& text) {
    if (!lists[i]) lists[i].emplace();
    if (std::find(lists[i]->begin(), lists[i]->end(), text) == lists[i]->end()) lists[i]->push_back(text);
  };
  for (auto& r : removals) {
    const bool member_claimed = std::any_of(r.member_claims.begin(), r.member_claims.end(), claimed);
    r.members_go = !member_claimed;
    // Only a remove reaches an external user or group, and it leaves the
    // value while a member of the name stays.
    r.external_goes = !claimed(r.external_claim) && (delattr || !member_claimed);
    if (!r.members_go || !r.external_goes) {
      LeftOn(ctx, r.name, parent);
      out.left[r.kind].push_back(r.name);
    }
    // A name held in no form is sent as configured, and FreeIPA answers for
    // it; one held only in kept forms sends nothing.
    if (!r.forms.any()) {
      if (r.members_go && r.external_goes) add(first, r.kind, keys.Stored(type_.kinds[r.kind], r.name));
      continue;
    }
    Texts going;
    for (const auto& member : r.forms.members) {
      if (!is_kept_member(r.kind, member)) going.push_back(member);
    }
    const bool member_stays = !r.members_go || going.size() != r.forms.members.size();
    if (kept.contains(r.external_claim) || (!delattr && member_stays)) r.external_goes = false;
    const bool members_sent = r.members_go && !going.empty();
    if (members_sent) {
      for (const auto& member : going) add(first, r.kind, member);
    }
    if (!r.external_goes || !r.forms.external) continue;
    if (delattr) {
      external_hosts[r.kind].push_back(*r.forms.external);
    } else {
      add(members_sent ? second : first, r.kind, *r.forms.external);
    }
  }

  auto any = [](const MemberLists& lists) {
    return std::any_of(lists.begin(), lists.end(), [](const auto& l) { return l.has_value(); });
  };
  if (any(first)) {
    out.sent = type_.commands.remove(client(), parent, first);
    if (!out.sent.ok()) return out;
  }
  if (any(second)) {
    auto res = type_.commands.remove(client(), parent, second);
    if (!res.ok()) {
      out.sent = res.status();
      return out;
    }
  }
  for (size_t i = 0; i < n && delattr; ++i) {
    if (external_hosts[i].empty()) continue;
    auto still = type_.commands.remove_external_hosts(client(), parent, external_hosts[i]);
    if (!still.ok()) {
      out.sent = still.status();
      return out;
    }
  }

  // What the parent holds after the removal, in a form that was to go, was
  // not removed.
  auto after = type_.commands.show(client(), parent);
  if (!after.ok()) {
    if (!IsNotFound(after.status())) out.sent = after.status();
    return out;
  }
  for (const auto& r : removals) {
    const freeipa::HeldForms left = FormsOf(*after, r.kind, r.name, r.member_keys);
    const bool member_left = std::any_of(left.members.begin(), left.members.end(),
                                         [&](const std::string& m) { return !is_kept_member(r.kind, m); });
    if ((r.members_go && member_left) || (r.external_goes && left.external)) {
      out.still[r.kind].push_back(r.name);
    }
  }
  return out;
}

}  // namespace brackenfold::membership_detail
