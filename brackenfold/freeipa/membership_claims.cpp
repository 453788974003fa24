#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"
#include "freeipa/error_codes.h"
#include "freeipa/refused_members.h"

namespace brackenfold::membership_detail {

namespace {

// The names of lists that may be null, by kind.
std::vector<Texts> NamesOf(const MemberLists& lists) {
  std::vector<Texts> out(lists.size());
  for (size_t i = 0; i < lists.size(); ++i) out[i] = lists[i].value_or(Texts{});
  return out;
}

}  // namespace

std::optional<std::vector<Texts>> MembershipResource::TakeOffMistyped(const fw::Context& ctx, NameKeys& keys,
                                                                      const std::string& parent,
                                                                      const MemberLists& added,
                                                                      tf::Diagnostics& diags) const {
  std::vector<Texts> out(type_.kinds.size());
  bool due = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    due = due || (!type_.kinds[i].exact_text_hint.empty() && added[i] && !added[i]->empty());
  }
  if (!due) return out;
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) {
    AddClientError(diags, Error("Error looking up freeipa " + std::string(type_.texts.log_noun),
                                held.status().ToString()));
    return std::nullopt;
  }
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    const auto& kind = type_.kinds[i];
    if (kind.exact_text_hint.empty() || !added[i]) continue;
    for (const auto& member : *added[i]) {
      if (HoldsName(keys, kind.list, *held, i, member)) continue;
      MemberLists one(type_.kinds.size());
      one[i] = Texts{member};
      auto res = type_.commands.remove(client(), parent, one);
      if (!res.ok()) {
        AddClientError(diags, Error("Error deleting invalid freeipa " + std::string(type_.texts.log_noun),
                                    res.status().ToString()));
      }
      ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " member " + member + " not held as sent");
      AddClientError(diags, std::string(kind.exact_text_hint) + member);
      out[i].push_back(member);
    }
  }
  return out;
}

std::optional<MembershipResource::AddOutcome> MembershipResource::AddMembers(const fw::Context& ctx, NameKeys& keys,
                                                                              std::string_view error,
                                                                              const std::string& parent,
                                                                              const MemberLists& members,
                                                                              tf::Diagnostics& diags, bool single,
                                                                              freeipa::ValueOwnership* ownership) const {
  // What each name stands for is decided before anything is claimed: the
  // claim covers that value alone (a real group never claims the external
  // user of its name). A short host name that finds several hosts has no
  // value: it is sent as given and FreeIPA answers for it.
  auto claim_keys = [&](const std::vector<Texts>& names) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size() && i < type_.kinds.size(); ++i) {
      for (const auto& name : names[i]) {
        if (auto value = keys.Value(AttributeOf(i, single), ListOf(i), name)) out.push_back(value->Claim(ListOf(i)));
      }
    }
    return out;
  };
  std::vector<Texts> sent(type_.kinds.size());
  for (size_t i = 0; i < members.size() && i < sent.size(); ++i) sent[i] = members[i].value_or(Texts{});
  const std::vector<std::string> claimed = claim_keys(sent);
  if (!KeysLookedUp(keys, diags)) return std::nullopt;
  // Claimed before they are sent, so that another membership of the parent
  // giving them up in this apply leaves them on it; where the parent keeps
  // external values, with the names' spellings, whose other forms it then
  // leaves too (a replacement created before its destroy still names them).
  // Settling until the show below answers: a giver waits for it rather
  // than leave a value to a claim that a failed show withdraws.
  std::vector<std::string> spellings;
  if (type_.commands.keeps_external) {
    for (size_t i = 0; i < sent.size(); ++i) {
      for (const auto& name : sent[i]) spellings.push_back(freeipa::SpellingClaim(ListOf(i), name));
    }
  }
  std::vector<std::string> all_claims = claimed;
  all_claims.insert(all_claims.end(), spellings.begin(), spellings.end());
  if (claims_) claims_->ClaimPending(type_.suffix, parent, all_claims);

  // Shown first: what the parent holds already is the membership's without
  // an add, and only the rest goes out. So an add whose answer is lost
  // leaves a tainted state holding only what was absent, and the next
  // apply's destroy of it never takes off a member that was there before
  // (an administrator's), which the create would then add back.
  auto before = HeldBefore(keys, parent, members, single);
  if (!before.ok()) {
    if (claims_) claims_->Unclaim(type_.suffix, parent, all_claims);  // nothing was sent
    AddClientError(diags, Error(error, before.status().ToString()));
    return std::nullopt;
  }
  if (claims_) claims_->Confirm(type_.suffix, parent, all_claims);
  // What the parent held is the membership's from now on, whatever becomes
  // of the add: a giver may leave it to this claim.
  for (size_t i = 0; ownership && i < members.size() && i < type_.kinds.size(); ++i) {
    for (const auto& name : members[i].value_or(Texts{})) {
      const bool held = Holds(keys, type_.kinds[i], (*before)[i], name);
      std::vector<std::string> spelling;
      if (type_.commands.keeps_external) spelling.push_back(freeipa::SpellingClaim(ListOf(i), name));
      if (auto value = keys.Value(AttributeOf(i, single), ListOf(i), name)) {
        ownership->Claimed({i, *value}, held, std::move(spelling));
      }
    }
  }
  // Two names that stand for one value (an unknown name in users and in
  // groups, a short host name beside its host's full name) send it once.
  MemberLists absent(type_.kinds.size());
  bool any_absent = false;
  std::set<std::string> to_send;
  for (size_t i = 0; i < members.size() && i < absent.size(); ++i) {
    if (!members[i]) continue;
    absent[i].emplace();
    for (const auto& name : Without(keys, type_.kinds[i], *members[i], (*before)[i])) {
      const auto value = keys.Value(AttributeOf(i, single), ListOf(i), name);
      if (value && !to_send.insert(value->Claim(ListOf(i))).second) continue;
      absent[i]->push_back(name);
      any_absent = true;
    }
  }
  // What was held before binds the membership; the rest is withdrawn where
  // it never went in.
  auto held_before = [&]() {
    MemberLists out(type_.kinds.size());
    for (size_t i = 0; i < members.size() && i < out.size(); ++i) {
      if (members[i]) out[i] = (*before)[i];
    }
    return out;
  };
  if (!KeysLookedUp(keys, diags)) {
    if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(NamesOf(absent)));
    return AddOutcome{held_before(), true};
  }
  if (!any_absent) {
    ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " members are on " + parent + " already");
    return AddOutcome{members};
  }

  auto res = type_.commands.add(client(), parent, absent);
  ctx.log().Debug("[DEBUG] " + Error(error, res.ok() ? res->text : "<nil>"));
  // What each sent value's write did; refusals below replace it.
  auto record_adds = [&](const std::vector<Texts>& names, freeipa::WriteEnd end) {
    for (size_t i = 0; ownership && i < names.size() && i < type_.kinds.size(); ++i) {
      for (const auto& name : names[i]) {
        if (auto value = keys.Value(AttributeOf(i, single), ListOf(i), name)) ownership->Added({i, *value}, end);
      }
    }
  };
  const std::vector<Texts> absent_names = NamesOf(absent);
  record_adds(absent_names, freeipa::WriteEndOf(res.status()));
  if (!res.ok() && freeipa::HasErrorCode(res.status(), freeipa::kSingleMatchExpectedCode)) {
    // A parent that keeps unknown names looks a refused short name up again
    // after adding the others, and fails when it finds several hosts: what
    // went in is what the parent holds now.
    auto held = type_.commands.show(client(), parent);
    if (!held.ok()) {
      AddClientError(diags, Error(error, res.status().ToString()));
      // Unknown: the claims stay, as for a lost answer.
      return AddOutcome{absent, false, true};
    }
    AddOutcome out{MemberLists(type_.kinds.size()), true};
    std::vector<Texts> left_out(type_.kinds.size());
    for (size_t i = 0; i < absent.size() && i < type_.kinds.size(); ++i) {
      if (!absent[i]) continue;
      out.added[i] = (*before)[i];
      for (const auto& name : *absent[i]) {
        (HoldsName(keys, AttributeOf(i, single), *held, i, name) ? *out.added[i] : left_out[i]).push_back(name);
      }
    }
    if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(left_out));
    record_adds(absent_names, freeipa::WriteEnd::kDone);
    record_adds(left_out, freeipa::WriteEnd::kRefused);
    Texts names;
    for (const auto& l : left_out) names.insert(names.end(), l.begin(), l.end());
    AddClientError(diags, Error(error, res.status().ToString() + "; not added: " + GoList(names)));
    return out;
  }
  if (!res.ok()) {
    // FreeIPA answered, or the request never went out: nothing went in.
    // Without an answer what was sent may have. What was held before stays
    // claimed and the membership's.
    if (claims_ && !freeipa::AddMayHaveRun(res.status())) {
      claims_->Unclaim(type_.suffix, parent, claim_keys(absent_names));
    }
    AddClientError(diags, Error(error, res.status().ToString()));
    // Only what was absent may have gone in: the rest was there before.
    if (freeipa::MayHaveRun(res.status())) return AddOutcome{absent, false, true};
    return AddOutcome{held_before(), true};
  }
  std::vector<Texts> refused = RefusedByKind(keys, type_, absent, *res);
  if (claims_) claims_->Unclaim(type_.suffix, parent, claim_keys(refused));
  record_adds(refused, freeipa::WriteEnd::kRefused);
  AddOutcome out{MemberLists(type_.kinds.size()), AnyRefused(refused)};
  if (out.refused) {
    AddClientError(diags, Error(error, freeipa::OnlyRefused(res->failed, res->parent).Format()));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i]) out.added[i] = Without(keys, type_.kinds[i], *members[i], refused[i]);
  }
  return out;
}

freeipa::Result<std::vector<Texts>> MembershipResource::HeldBefore(NameKeys& keys, const std::string& parent,
                                                                   const MemberLists& members, bool single) const {
  std::vector<Texts> out(type_.kinds.size());
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) {
    // A parent that is not there holds nothing: the add answers as FreeIPA does.
    if (IsNotFound(held.status())) return out;
    return held.status();
  }
  for (size_t i = 0; i < members.size() && i < type_.kinds.size() && i < held->size(); ++i) {
    for (const auto& name : members[i].value_or(Texts{})) {
      if (HoldsName(keys, AttributeOf(i, single), *held, i, name)) out[i].push_back(name);
    }
  }
  return out;
}

MembershipResource::RemoveOutcome MembershipResource::RemoveMembers(const fw::Context& ctx, NameKeys& keys,
                                                                    const std::string& parent,
                                                                    const MemberLists& members,
                                                                    freeipa::ValueOwnership* ownership) const {
  const size_t n = type_.kinds.size();
  RemoveOutcome out{MemberCommandOutcome{}, std::vector<Texts>(n), std::vector<Texts>(n)};
  // A short host name that finds several hosts, with no record of which it
  // stood for, goes as the one host the parent holds under its label:
  // FreeIPA's remove refuses the name (a sudo rule answers "not a member").
  bool ambiguous = false;
  for (size_t i = 0; i < members.size() && i < n; ++i) {
    for (const auto& name : members[i].value_or(Texts{})) {
      ambiguous = keys.Ambiguous(type_.kinds[i], name) || ambiguous;
    }
  }
  auto settle = [&](const MemberLists& held) {
    for (size_t i = 0; ambiguous && i < members.size() && i < n; ++i) {
      for (const auto& name : members[i].value_or(Texts{})) {
        keys.SettleForRemoval(type_.kinds[i], name, MembersHeld(held, i));
      }
    }
    if (!keys.status().ok()) out.sent = keys.status();
    return keys.status().ok();
  };
  if (ambiguous) {
    auto held = type_.commands.show(client(), parent);
    if (held.ok() && !settle(*held)) return out;
    if (!held.ok() && !IsNotFound(held.status())) {
      out.sent = held.status();
      return out;
    }
  }
  std::vector<std::vector<std::string>> claim_keys(n);
  std::vector<std::string> all_keys;
  for (size_t i = 0; i < members.size() && i < claim_keys.size(); ++i) {
    for (const auto& name : members[i].value_or(Texts{})) {
      claim_keys[i].push_back(freeipa::MemberClaimKey(type_.kinds[i].ipa_kind, keys(type_.kinds[i], name)));
    }
    all_keys.insert(all_keys.end(), claim_keys[i].begin(), claim_keys[i].end());
  }
  freeipa::MemberClaims::MembersHold hold;
  if (claims_) hold = claims_->HoldMembers(type_.suffix, parent, all_keys);
  MemberLists sent(n);
  std::vector<Texts> asked(n);  // by name as configured
  bool left = false, remaining = false;
  for (size_t i = 0; i < members.size() && i < sent.size(); ++i) {
    if (!members[i]) continue;
    sent[i].emplace();
    for (size_t j = 0; j < members[i]->size(); ++j) {
      const std::string& name = (*members[i])[j];
      if (ClaimedByOthers(parent, claim_keys[i][j])) {
        left = true;
        if (StrandedByOthers(parent, claim_keys[i][j])) {
          if (out.stranded.empty()) out.stranded.resize(n);
          out.stranded[i].push_back(name);
          continue;
        }
        if (ownership) ownership->GivenUp({i, MemberValue(keys, i, name)});
        LeftOn(ctx, name, parent);
        out.left[i].push_back(name);
        continue;
      }
      sent[i]->push_back(keys.Stored(type_.kinds[i], name));
      asked[i].push_back(name);
      remaining = true;
    }
  }
  if (!keys.status().ok()) {
    out.sent = keys.status();
    return out;
  }
  // Sent as asked unless everything was left; the library sends no list
  // that names no member, nor a command whose lists name none.
  if (!remaining && left) return out;
  out.sent = type_.commands.remove(client(), parent, sent);
  for (size_t i = 0; ownership && i < n; ++i) {
    for (const auto& name : asked[i]) ownership->Removed({i, MemberValue(keys, i, name)}, freeipa::WriteEndOf(out.sent.status()));
  }
  // Without an answer, one show while the members are still held: what it
  // proves did not go, and no other membership claims, goes once more, so
  // that a membership claiming it after finds the parent as this removal
  // left it.
  if (ownership && freeipa::WriteEndOf(out.sent.status()) == freeipa::WriteEnd::kUnanswered) {
    ResendRemovals(parent, *ownership, [&](const std::vector<freeipa::ListedValue>& again, const MemberLists&) {
      MemberLists resend(n);
      for (size_t i = 0; i < n; ++i) {
        for (const auto& name : asked[i]) {
          const freeipa::NameValue value = MemberValue(keys, i, name);
          const bool due = std::any_of(again.begin(), again.end(), [&](const freeipa::ListedValue& v) {
            return v.list == i && v.value == value;
          });
          if (!due) continue;
          if (!resend[i]) resend[i].emplace();
          resend[i]->push_back(keys.Stored(type_.kinds[i], name));
        }
      }
      return type_.commands.remove(client(), parent, resend).status();
    });
  }
  if (!out.sent.ok()) return out;
  for (size_t i = 0; i < n; ++i) {
    const freeipa::SentMemberKey key = [&](const std::string&, const std::string& name) {
      return keys(type_.kinds[i], name);
    };
    for (const auto& name : asked[i]) {
      if (freeipa::StillListed(out.sent->failed, out.sent->parent, std::string(type_.kinds[i].ipa_kind), name, key)) {
        out.still[i].push_back(name);
        if (ownership) ownership->Removed({i, MemberValue(keys, i, name)}, freeipa::WriteEnd::kRefused);
      }
    }
  }
  return out;
}

void MembershipResource::ResendRemovals(
    const std::string& parent, freeipa::ValueOwnership& ownership,
    const std::function<freeipa::Status(const std::vector<freeipa::ListedValue>&, const MemberLists&)>& resend) const {
  auto after = type_.commands.show(client(), parent);
  if (!after.ok()) {
    // A parent that is gone holds nothing; a show that failed too leaves
    // the values maybe held.
    if (IsNotFound(after.status())) ownership.Shown({});
    return;
  }
  std::vector<freeipa::HeldList> held;
  for (size_t i = 0; i < type_.kinds.size(); ++i) held.push_back(HeldOf(*after, i));
  ownership.Shown(held);
  const auto again = ownership.ResendDue([&](const freeipa::ListedValue& v) {
    return ClaimedByOthers(parent, v.value.Claim(ListOf(v.list)));
  });
  if (again.empty()) return;
  const freeipa::WriteEnd end = freeipa::WriteEndOf(resend(again, *after));
  for (const auto& v : again) ownership.Resent(v, end);
}

void MembershipResource::KeepRelied(const std::string& parent, freeipa::ValueOwnership& ownership) const {
  ownership.KeepRelied([&](const std::vector<std::string>& keys, bool found_held) {
    return claims_ && claims_->WithdrawUnlessRelied(type_.suffix, parent, keys, found_held);
  });
}

void MembershipResource::SettleOwnership(const std::string& parent, freeipa::ValueOwnership& ownership,
                                         const MemberLists* shown) const {
  KeepRelied(parent, ownership);
  std::optional<freeipa::Result<MemberLists>> after;
  if (shown) {
    after = *shown;
  } else if (ownership.ShowDue()) {
    after = type_.commands.show(client(), parent);
    // A parent that is gone holds nothing.
    if (!after->ok() && IsNotFound(after->status())) after = MemberLists(2 * type_.kinds.size());
  }
  if (after && after->ok()) {
    std::vector<freeipa::HeldList> held;
    for (size_t i = 0; i < type_.kinds.size(); ++i) held.push_back(HeldOf(**after, i));
    ownership.Shown(held);
  }
  ownership.GiveUpClaimed([&](const freeipa::ListedValue& v) {
    return GivenUpTo(parent, v.value.Claim(ListOf(v.list)));
  });
}

Texts MembershipResource::OwnedNames(NameKeys& keys, const freeipa::ValueOwnership& ownership, size_t i,
                                     std::string_view attribute, const Texts& names,
                                     const std::vector<ValueRemoval>& removals) const {
  Texts out;
  for (const auto& name : names) {
    const auto value = type_.commands.keeps_external ? keys.Value(attribute, ListOf(i), name)
                                                     : std::optional(MemberValue(keys, i, name));
    if (!value || !ownership.Keeps({i, *value})) continue;
    const bool a_form_gone = std::any_of(removals.begin(), removals.end(), [&](const ValueRemoval& r) {
      return r.kind == i && r.name == name && !r.name_kept && !ownership.Keeps({r.kind, r.value});
    });
    if (!a_form_gone) out.push_back(name);
  }
  return out;
}

void MembershipResource::DropLost(NameKeys& keys, const std::string& parent, MembershipModel& model,
                                  const std::vector<ListChange>& changes, tf::Diagnostics& diags) const {
  auto held = type_.commands.show(client(), parent);
  if (!held.ok()) return;  // the next read settles it
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    const MemberKind& kind = type_.kinds[i];
    fw::List& list = model.List(i);
    if (list.IsNull() || list.Elements().empty()) continue;
    Texts kept, lost;
    // A removal whose answer was lost may have run, or a removal withheld
    // may have been done by someone else.
    for (const auto& name : list.ValueStrings()) {
      if (HoldsName(keys, kind.list, *held, i, name)) {
        kept.push_back(name);
      } else if (WithoutNames(kind, {name}, changes[i].remove).size() == 1) {
        lost.push_back(name);
      }
    }
    list = kept.empty() ? fw::List::Null() : ListValue(kept);
    if (lost.empty()) continue;
    AddClientError(diags, std::string(kind.list) + " " + GoList(lost) + " no longer held by " + parent +
                              " after the update: another change took them off, such as another membership of " +
                              parent + " removing members moved from it; apply again to add them back");
  }
}
}  // namespace brackenfold::membership_detail
