// Taking values off a parent that keeps external values (a sudo rule):
// what goes, and how each value is reached as stored.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/member_names.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "freeipa/value_removal.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

::freeipa::Result<HeldForms> ShowHeld(const MembershipType& type, const ::freeipa::Client& client,
                                      const ::freeipa::MembershipIdParts& id, size_t kind) {
  HeldForms out{.kinds = {kind}};
  for (size_t j = 0; j < type.kinds.size(); ++j) {
    if (j != kind && !ExternalAttributeOf(type, j).empty() &&
        ExternalAttributeOf(type, j) == ExternalAttributeOf(type, kind)) {
      out.kinds.push_back(j);
    }
  }
  for (size_t j : out.kinds) {
    auto shown = type.commands.read(client, id.parent, j, id.member);
    if (!shown.ok()) return shown.status();
    out.lists.push_back(ListOf(type, j));
    out.held.push_back(HeldOf(*shown));
  }
  return out;
}

::freeipa::Result<std::vector<Going>> FormsToTakeOff(const legacy::ResourceData& d, const ::freeipa::Client& client,
                                                     const ::freeipa::MembershipIdParts& id, std::string_view ipa_kind,
                                                     const HeldForms& shown, const std::vector<std::string>& names,
                                                     const std::optional<::freeipa::NameValue>& keep) {
  const ::freeipa::NameList& list = shown.lists.front();
  const ::freeipa::HeldList& held = shown.held.front();
  std::vector<Going> out;
  auto add = [&](const ::freeipa::NameValue& value, std::optional<std::string> spelling) {
    if (value == keep || !held.Holds(list, value)) return;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const Going& g) { return g.value == value; });
    if (!seen) out.push_back({value, std::move(spelling)});
  };
  // What this membership stored is its own, whoever names the spelling.
  if (auto recorded = RecordedValue(d, list)) add(*recorded, std::nullopt);
  // The identifier names the member as stored; a full name beside a short
  // name of the state, the host the short name found.
  auto values = ValuesOf(client, d, id.member, list, held);
  for (const auto& name : names) {
    if (::freeipa::IsShortHostName(ipa_kind, name) && !::freeipa::IsShortHostName(ipa_kind, id.member)) {
      values.hosts().Remember(name, id.member);
    }
  }
  for (const auto& name : names) {
    auto forms = values.FormsHeld(list, name, held);
    if (!forms.ok()) return forms.status();
    for (const auto& form : *forms) add(form, name);
  }
  return out;
}

Texts Described(const std::vector<Going>& going, const ::freeipa::NameList& list) {
  Texts out;
  for (const auto& g : going) out.push_back(g.value.Describe(list));
  return out;
}

::freeipa::ValueOwnership NewOwnership(const HeldForms& shown) { return ::freeipa::ValueOwnership(shown.lists); }

void SettleOwnership(const MembershipType& type, const ::freeipa::Client& client, const std::any& meta,
                     const ::freeipa::MembershipIdParts& id, size_t kind, ::freeipa::ValueOwnership& ownership) {
  // What it claimed and found held stays its own only where a giver relied
  // on the claim.
  auto claims = ClaimsOf(meta);
  ownership.KeepRelied([&](const std::vector<std::string>& keys, bool found_held) {
    return claims && claims->WithdrawUnlessRelied(type.type, id.parent, keys, found_held);
  });
  if (ownership.ShowDue()) {
    auto after = ShowHeld(type, client, id, kind);
    if (after.ok()) {
      ownership.Shown(after->held);
    } else if (IsNotFound(after.status())) {
      ownership.Shown({});  // the parent is gone: it holds nothing
    }
  }
  const ::freeipa::NameList list = ListOf(type, kind);
  ownership.GiveUpClaimed([&](const ::freeipa::ListedValue& v) {
    return ::freeipa::ClaimOf(claims.get(), type.type, id.parent, v.value.Claim(list)) == ::freeipa::ClaimOn::kStands;
  });
}

bool Reachable(const MembershipType& type, const HeldForms& shown, const ::freeipa::NameValue& value) {
  return ::freeipa::RemovalReaches(shown.lists, shown.held, {0, value},
                                   static_cast<bool>(type.commands.remove_external_hosts));
}

tf::Diagnostics TakeOff(const MembershipType& type, const legacy::Context& ctx, const ::freeipa::Client& client,
                        const std::any& meta, const ::freeipa::MembershipIdParts& id, size_t kind,
                        const HeldForms& shown, const std::vector<Going>& values,
                        const std::vector<std::string>& spellings, bool send_unheld, std::string_view error,
                        const std::vector<std::string>& own, ::freeipa::ValueOwnership* ownership,
                        const std::optional<::freeipa::NameValue>& quiet) {
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  const std::vector<size_t>& kinds = shown.kinds;
  const std::vector<::freeipa::NameList>& lists = shown.lists;
  const std::vector<::freeipa::HeldList>& held = shown.held;

  // A name the parent holds in no value is sent as it is, and FreeIPA
  // answers for it; that remove reaches the member of its name and its
  // external value, either of which another membership may add meanwhile.
  std::vector<::freeipa::NameValue> unheld;
  if (send_unheld) {
    unheld.push_back(::freeipa::NameValue::Member(ipa_kind, id.member));
    if (!lists.front().external_attribute.empty()) unheld.push_back(::freeipa::NameValue::External(ipa_kind, id.member));
  }

  // Each value is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share. A
  // membership of this apply that names the spelling (a replacement created
  // first) keeps what this one did not store.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  std::vector<std::string> spelling_claims;
  for (const auto& name : spellings) spelling_claims.push_back(::freeipa::SpellingClaim(lists.front(), name));
  if (claims) {
    // So are the members a remove reaching an external value names: another
    // membership adding one meanwhile would lose it to that remove.
    std::vector<std::string> keys = spelling_claims;
    for (const auto& g : values) {
      keys.push_back(g.value.Claim(lists.front()));
      if (g.spelling) keys.push_back(::freeipa::SpellingClaim(lists.front(), *g.spelling));
      const auto text = held.front().TextOf(lists.front(), g.value);
      if (!g.value.external || !text) continue;
      for (const auto& m : ::freeipa::MembersNamedLike(lists, 0, *text)) keys.push_back(m.value.Claim(lists[m.list]));
    }
    for (const auto& value : unheld) keys.push_back(value.Claim(lists.front()));
    hold = claims->HoldMembers(type.type, id.parent, keys);
  }
  auto claimed = [&](const std::string& key) {
    if (std::find(own.begin(), own.end(), key) != own.end()) return false;
    return claims && claims->Claimed(type.type, id.parent, key);
  };
  const bool spelling_claimed = std::any_of(spelling_claims.begin(), spelling_claims.end(), claimed);
  const bool unheld_claimed = std::any_of(unheld.begin(), unheld.end(), [&](const ::freeipa::NameValue& value) {
    return claimed(value.Claim(lists.front()));
  });
  bool left = unheld_claimed;
  std::vector<::freeipa::ListedValue> going;
  Texts stranded;  // left on the parent for claimers that failed without recording them: kept
  auto stranded_only = [&](const std::string& key) {
    return !claimed(key) || claims->Stranded(type.type, id.parent, key);
  };
  for (const auto& g : values) {
    const std::string value = g.value.Claim(lists.front());
    const std::string spelling = g.spelling ? ::freeipa::SpellingClaim(lists.front(), *g.spelling) : "";
    if (claimed(value) || (g.spelling && claimed(spelling))) {
      left = true;
      if (stranded_only(value) && (!g.spelling || stranded_only(spelling))) {
        stranded.push_back(g.value.Describe(lists.front()));
        continue;
      }
      if (ownership) ownership->GivenUp({0, g.value});
      continue;
    }
    going.push_back({0, g.value});
  }
  if (left) {
    Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + id.member + " was added to " + id.parent +
                 " by another membership in this run: left on it");
  }

  // What goes by delattr first, then the members and the external values a
  // remove reaches, then those a remove reaches once their member went: a
  // cut removal leaves the member, which the next refresh counts, wherever
  // FreeIPA allows it.
  const bool delattr = static_cast<bool>(type.commands.remove_external_hosts);
  const ::freeipa::ValueRemovalPlan plan =
      ::freeipa::PlanValueRemoval(lists, held, going, delattr, [&](size_t j, const ::freeipa::NameValue& member) {
        return claimed(member.Claim(lists[j]));
      });
  // What each write did, for the values it carries (by their text).
  auto wrote = [&](const std::vector<::freeipa::NameValue>& carried, const ::freeipa::Status& status) {
    for (const auto& v : carried) {
      if (ownership) ownership->Removed({0, v}, ::freeipa::WriteEndOf(status));
    }
  };
  auto carried_by = [&](const std::string& text, bool external) {
    std::vector<::freeipa::NameValue> out;
    for (const auto& v : going) {
      if (v.value.external == external && held.front().TextOf(lists.front(), v.value) == text) out.push_back(v.value);
    }
    return out;
  };
  // Sends one write carrying `carried`. Without an answer, one show while
  // the values are still held: where it proves the write did not run, and
  // no other membership claims what it carried, the write goes once more,
  // so that a membership claiming a value after finds the parent as this
  // removal left it.
  auto write = [&](const std::function<::freeipa::Status()>& send,
                   const std::vector<::freeipa::NameValue>& carried) -> ::freeipa::Status {
    const ::freeipa::Status status = send();
    wrote(carried, status);
    if (!ownership || ::freeipa::WriteEndOf(status) != ::freeipa::WriteEnd::kUnanswered) return status;
    auto after = ShowHeld(type, client, id, kind);
    if (!after.ok()) {
      if (IsNotFound(after.status())) ownership->Shown({});
      return status;
    }
    ownership->Shown(after->held);
    const auto again = ownership->ResendDue([&](const ::freeipa::ListedValue& v) {
      return claimed(v.value.Claim(lists[v.list]));
    });
    const bool due = std::any_of(carried.begin(), carried.end(), [&](const ::freeipa::NameValue& v) {
      return std::any_of(again.begin(), again.end(), [&](const ::freeipa::ListedValue& a) { return a.value == v; });
    });
    if (!due) return status;
    const ::freeipa::WriteEnd end = ::freeipa::WriteEndOf(send());
    for (const auto& v : carried) ownership->Resent({0, v}, end);
    return status;
  };
  auto remove = [&](size_t j, const std::string& name,
                    const std::vector<::freeipa::NameValue>& carried) -> std::optional<tf::Diagnostics> {
    const ::freeipa::Status removed = write(
        [&] {
          auto res = type.commands.remove(client, id.parent, kinds[j], name);
          // Not found: where the removal wants it.
          return !res.ok() && IsNotFound(res.status()) ? ::freeipa::Status() : res.status();
        },
        carried);
    if (!removed.ok()) return Failure(Prefixed(error, removed.ToString()));
    return std::nullopt;
  };
  if (delattr && !plan.external_hosts.front().empty()) {
    std::vector<::freeipa::NameValue> carried;
    for (const auto& text : plan.external_hosts.front()) {
      for (const auto& v : carried_by(text, true)) carried.push_back(v);
    }
    const ::freeipa::Status still = write(
        [&] { return type.commands.remove_external_hosts(client, id.parent, plan.external_hosts.front()).status(); },
        carried);
    if (!still.ok()) return Failure(Prefixed(error, still.ToString()));
  }
  for (size_t j = 0; j < lists.size() && type.commands.remove_external_values; ++j) {
    if (plan.external_delattr[j].empty()) continue;
    std::vector<::freeipa::NameValue> carried;
    for (const auto& text : plan.external_delattr[j]) {
      for (const auto& v : carried_by(text, true)) carried.push_back(v);
    }
    const ::freeipa::Status still = write(
        [&] {
          return type.commands
              .remove_external_values(client, id.parent, lists[j].external_attribute, plan.external_delattr[j])
              .status();
        },
        carried);
    if (!still.ok()) return Failure(Prefixed(error, still.ToString()));
  }
  if (!unheld.empty() && !unheld_claimed && !spelling_claimed) {
    if (auto failed = remove(0, id.member, unheld)) return *failed;
  }
  // The first remove of a text takes the member of that name where one is
  // held, else its external value; the second, the external value.
  for (const auto& text : plan.first.front()) {
    auto member = carried_by(text, false);
    auto carried = member.empty() ? carried_by(text, true) : member;
    if (auto failed = remove(0, text, carried)) return *failed;
  }
  for (size_t j = 1; j < plan.first.size(); ++j) {
    for (const auto& text : plan.first[j]) {
      if (auto failed = remove(j, text, carried_by(text, true))) return *failed;
    }
  }
  for (size_t j = 0; j < plan.second.size(); ++j) {
    for (const auto& text : plan.second[j]) {
      if (auto failed = remove(j, text, carried_by(text, true))) return *failed;
    }
  }
  // A name another membership of the parent took up in this apply (a
  // replacement created first) stays configured: its stale value that no
  // request reaches goes with the name's other forms once the name leaves
  // the configuration.
  Texts unreachable, kept_unreachable;
  for (size_t at : plan.unreachable) {
    if (quiet && going[at].value == *quiet) continue;
    (spelling_claimed ? kept_unreachable : unreachable).push_back(going[at].value.Describe(lists.front()));
  }
  if (!going.empty()) {
    auto after = type.commands.read(client, id.parent, kind, id.member);
    if (!after.ok()) {
      if (!IsNotFound(after.status())) return Failure(Prefixed(error, after.status().ToString()));
    } else {
      const ::freeipa::HeldList now = HeldOf(*after);
      bool stays = false;
      for (size_t at = 0; at < going.size(); ++at) {
        const auto& v = going[at];
        const bool out_of_reach = std::find(plan.unreachable.begin(), plan.unreachable.end(), at) != plan.unreachable.end();
        if (!now.Holds(lists.front(), v.value) || out_of_reach) continue;
        stays = true;
        if (ownership) ownership->Removed({0, v.value}, ::freeipa::WriteEnd::kRefused);
      }
      if (stays) return Failure(Prefixed(error, StillOn(type.kinds[kind], id.member, id.parent)));
    }
  }
  if (!unreachable.empty()) return Failure(Prefixed(error, ::freeipa::UnreachedValues(id.parent, unreachable)));
  if (!stranded.empty()) return Failure(Prefixed(error, ::freeipa::StrandedValues(id.parent, stranded)));
  tf::Diagnostics out;
  if (!kept_unreachable.empty()) {
    out.add_warning("Value out of reach on " + id.parent, ::freeipa::LeftWithKeptNameWarning(id.parent, kept_unreachable));
  }
  return out;
}

}  // namespace quillmoss::legacyipa::membership_detail
