// Removing values from a parent that keeps the names it cannot find as
// external values (a sudo rule): a name may be held in two forms, the
// member it stands for and an external value of its spelling, and each
// form goes by what reaches it as stored.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"
#include "freeipa/value_removal.h"

namespace brackenfold::membership_detail {

std::vector<MembershipResource::ValueRemoval> MembershipResource::FormsToDelete(NameKeys& keys,
                                                                                const MemberLists& names,
                                                                                const MemberLists& before,
                                                                                bool single,
                                                                                const fw::List& leftover) const {
  std::vector<ValueRemoval> out;
  std::set<std::string> seen;
  auto add = [&](size_t i, const freeipa::NameValue& value, const std::string& name, bool spelling_kept) {
    if (seen.insert(value.Claim(ListOf(i))).second) out.push_back({i, value, name, spelling_kept});
  };
  // What the record says this resource stored, for a name of the state or
  // one a refresh read as gone, is this resource's, while the parent holds
  // it; first, so that a value of an attribute kinds share counts as such.
  for (size_t i = 0; i < type_.kinds.size() && i < names.size(); ++i) {
    const std::string_view attribute = AttributeOf(i, single);
    for (const auto& name : keys.RecordedNames(attribute)) {
      auto recorded = keys.Recorded(attribute, ListOf(i), name);
      if (recorded && HeldOf(before, i).Holds(ListOf(i), *recorded)) add(i, *recorded, name, false);
    }
  }
  for (size_t i = 0; i < type_.kinds.size() && i < names.size(); ++i) {
    const std::string_view attribute = AttributeOf(i, single);
    for (const auto& name : names[i].value_or(Texts{})) {
      for (const auto& value : keys.FormsHeld(attribute, ListOf(i), name, HeldOf(before, i))) add(i, value, name, true);
    }
  }
  for (const auto& text : leftover.ValueStrings()) {
    const auto left = LeftoverValue(text);
    if (left && HeldOf(before, left->first).Holds(ListOf(left->first), left->second)) {
      add(left->first, left->second, left->second.key, true);
    }
  }
  return out;
}

bool MembershipResource::GiveUpClaimedNames(MembershipModel& model, const std::vector<Texts>& leaving, NameKeys& keys,
                                            fw::PrivateState& record) const {
  const std::string parent = model.Name.ValueString();
  std::map<std::string, std::map<std::string, freeipa::NameValue>> stale;
  bool any = false;
  for (size_t i = 0; i < type_.kinds.size() && i < leaving.size(); ++i) {
    const std::string attribute(type_.kinds[i].list);
    Texts given;
    for (const auto& member : leaving[i]) {
      if (!GivenUpTo(parent, freeipa::SpellingClaim(ListOf(i), member))) continue;
      given.push_back(member);
      // What this resource stored for it is its own to take off, unless
      // claimed too.
      auto recorded = keys.Recorded(attribute, ListOf(i), member);
      if (recorded && !GivenUpTo(parent, recorded->Claim(ListOf(i)))) stale[attribute][member] = *recorded;
    }
    if (given.empty()) continue;
    any = true;
    const Texts kept = WithoutNames(type_.kinds[i], model.List(i).ValueStrings(), given);
    model.List(i) = kept.empty() ? fw::List::Null() : ListValue(kept);
  }
  if (any) keys.Keep(type_, model, record, stale);
  return any;
}

MembershipResource::RemoveOutcome MembershipResource::RemoveValues(const fw::Context& ctx, NameKeys& keys,
                                                                   const std::string& parent,
                                                                   const std::vector<ValueRemoval>& removals,
                                                                   const MemberLists& before,
                                                                   const std::set<std::string>* own,
                                                                   freeipa::ValueOwnership* ownership) const {
  const size_t n = type_.kinds.size();
  RemoveOutcome out{MemberCommandOutcome{}, std::vector<Texts>(n), std::vector<Texts>(n)};
  auto note = [](std::vector<Texts>& by_kind, size_t i, const std::string& name) {
    if (std::find(by_kind[i].begin(), by_kind[i].end(), name) == by_kind[i].end()) by_kind[i].push_back(name);
  };
  std::vector<freeipa::NameList> lists;
  std::vector<freeipa::HeldList> held;
  for (size_t i = 0; i < n; ++i) {
    lists.push_back(ListOf(i));
    held.push_back(HeldOf(before, i));
  }
  // Each value is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share. So
  // are the members a remove reaching an external value names: another
  // membership adding one meanwhile would lose it to that remove.
  std::vector<std::string> all_keys;
  for (const auto& r : removals) {
    all_keys.push_back(r.value.Claim(ListOf(r.kind)));
    if (r.spelling_kept) all_keys.push_back(freeipa::SpellingClaim(ListOf(r.kind), r.name));
    const auto text = held[r.kind].TextOf(lists[r.kind], r.value);
    if (!r.value.external || !text) continue;
    for (const auto& m : freeipa::MembersNamedLike(lists, r.kind, *text)) all_keys.push_back(m.value.Claim(lists[m.list]));
  }
  freeipa::MemberClaims::MembersHold hold;
  if (claims_) hold = claims_->HoldMembers(type_.suffix, parent, all_keys);
  std::vector<const ValueRemoval*> going;
  for (const auto& r : removals) {
    const Left left = LeftToOthers(parent, r);
    if (left == Left::kStranded) {
      if (out.stranded.empty()) out.stranded.resize(n);
      note(out.stranded, r.kind, r.name);
      continue;
    }
    if (left == Left::kGivenUp) {
      if (ownership) ownership->GivenUp({r.kind, r.value});
      LeftOn(ctx, r.name, parent);
      note(out.left, r.kind, r.name);
      continue;
    }
    going.push_back(&r);
  }

  // Each value by what reaches it as stored (freeipa::PlanValueRemoval):
  // what goes by delattr first (one per attribute, carrying every external
  // value of it that goes), then the members and the external values a
  // remove reaches, then those a remove reaches once their member went.
  // So a cut removal leaves the member, which the next refresh counts,
  // wherever FreeIPA allows it.
  std::vector<freeipa::ListedValue> values;
  for (const ValueRemoval* r : going) values.push_back({r->kind, r->value});
  const bool delattr = static_cast<bool>(type_.commands.remove_external_hosts);
  const freeipa::ValueRemovalPlan plan = freeipa::PlanValueRemoval(
      lists, held, values, delattr, [&](size_t j, const freeipa::NameValue& member) {
        const std::string key = member.Claim(lists[j]);
        return !(own && own->contains(key)) && ClaimedByOthers(parent, key);
      });
  std::set<const ValueRemoval*> unreachable;
  for (size_t at : plan.unreachable) {
    const ValueRemoval& r = *going[at];
    ctx.log().Debug("[DEBUG] " + std::string(type_.texts.log_noun) + " " + r.value.Describe(ListOf(r.kind)) +
                    " not removable from " + parent + " while a member of that name stays on it");
    unreachable.insert(&r);
    // A stale value of a name the configuration keeps stays the
    // resource's, untouched. One of a name another membership took up in
    // this apply (a replacement created first) stays configured: it goes
    // with that name's other forms. Any other is an error.
    if (r.name_kept) continue;
    const bool kept_by_others = ClaimedByOthers(parent, freeipa::SpellingClaim(ListOf(r.kind), r.name));
    AddDescribed(kept_by_others ? out.kept_unreachable : out.unreachable, r.value.Describe(ListOf(r.kind)));
  }
  auto lists_of = [&](const std::vector<Texts>& by_kind) {
    MemberLists out(n);
    for (size_t i = 0; i < n; ++i) {
      if (!by_kind[i].empty()) out[i] = by_kind[i];
    }
    return out;
  };
  auto any = [](const MemberLists& lists) {
    return std::any_of(lists.begin(), lists.end(), [](const auto& l) { return l.has_value(); });
  };
  // Sends `p`, the plan for `part` on a parent holding `now`: each write
  // recorded in `ownership` for the values it carries (their text in the
  // write's list of their kind, or of a kind that shares their attribute
  // of external values). Ends at the first write that fails.
  auto send = [&](const freeipa::ValueRemovalPlan& p, const std::vector<const ValueRemoval*>& part,
                  const std::vector<freeipa::HeldList>& now) -> freeipa::Status {
    auto carried = [&](const ValueRemoval& r, const std::vector<std::vector<std::string>>& texts, bool shared) {
      const auto text = now[r.kind].TextOf(lists[r.kind], r.value);
      if (!text) return false;
      for (size_t j = 0; j < n && j < texts.size(); ++j) {
        const bool reaches = j == r.kind || (shared && r.value.external && !ExternalAttribute(j).empty() &&
                                             ExternalAttribute(j) == ExternalAttribute(r.kind));
        if (reaches && std::find(texts[j].begin(), texts[j].end(), *text) != texts[j].end()) return true;
      }
      return false;
    };
    auto wrote = [&](const std::function<bool(const ValueRemoval&)>& in_write, const freeipa::Status& status) {
      for (const ValueRemoval* r : part) {
        if (ownership && !unreachable.contains(r) && in_write(*r)) {
          ownership->Removed({r->kind, r->value}, freeipa::WriteEndOf(status));
        }
      }
    };
    for (size_t i = 0; i < n && delattr; ++i) {
      if (p.external_hosts[i].empty()) continue;
      auto still = type_.commands.remove_external_hosts(client(), parent, p.external_hosts[i]);
      wrote([&](const ValueRemoval& r) { return r.kind == i && r.value.external && carried(r, p.external_hosts, false); },
            still.status());
      if (!still.ok()) return still.status();
    }
    for (size_t i = 0; i < n && type_.commands.remove_external_values; ++i) {
      if (p.external_delattr[i].empty()) continue;
      auto still = type_.commands.remove_external_values(client(), parent, ExternalAttribute(i), p.external_delattr[i]);
      wrote([&](const ValueRemoval& r) {
        return r.value.external && ExternalAttribute(r.kind) == ExternalAttribute(i) &&
               carried(r, p.external_delattr, true);
      }, still.status());
      if (!still.ok()) return still.status();
    }
    // An external value goes by the second remove where its text is there
    // (its member goes first), else by the first.
    auto by_second = [&](const ValueRemoval& r) { return r.value.external && carried(r, p.second, true); };
    auto by_first = [&](const ValueRemoval& r) {
      if (r.value.external && (by_second(r) || carried(r, p.external_hosts, false) ||
                               carried(r, p.external_delattr, true))) {
        return false;
      }
      return carried(r, p.first, r.value.external);
    };
    const MemberLists first = lists_of(p.first), second = lists_of(p.second);
    if (any(first)) {
      auto res = type_.commands.remove(client(), parent, first);
      wrote(by_first, res.status());
      if (!res.ok()) return res.status();
      out.sent = res;
    }
    if (any(second)) {
      auto res = type_.commands.remove(client(), parent, second);
      wrote(by_second, res.status());
      if (!res.ok()) return res.status();
    }
    return freeipa::Status();
  };
  const freeipa::Status sent = send(plan, going, held);
  if (!sent.ok()) {
    // Without an answer, one show while the values are still held: what it
    // proves did not go, and no other membership claims, goes once more
    // (planned again on what the parent holds now), so that a membership
    // claiming it after finds the parent as this removal left it.
    if (ownership && freeipa::WriteEndOf(sent) == freeipa::WriteEnd::kUnanswered) {
      ResendRemovals(parent, *ownership, [&](const std::vector<freeipa::ListedValue>& again, const MemberLists& shown) {
        std::vector<const ValueRemoval*> part;
        std::vector<freeipa::ListedValue> values_again;
        for (const ValueRemoval* r : going) {
          const bool due = std::any_of(again.begin(), again.end(), [&](const freeipa::ListedValue& v) {
            return v.list == r->kind && v.value == r->value;
          });
          if (!due || unreachable.contains(r)) continue;
          part.push_back(r);
          values_again.push_back({r->kind, r->value});
        }
        std::vector<freeipa::HeldList> now;
        for (size_t i = 0; i < n; ++i) now.push_back(HeldOf(shown, i));
        const freeipa::ValueRemovalPlan p = freeipa::PlanValueRemoval(
            lists, now, values_again, delattr, [&](size_t j, const freeipa::NameValue& member) {
              const std::string key = member.Claim(lists[j]);
              return !(own && own->contains(key)) && ClaimedByOthers(parent, key);
            });
        return send(p, part, now);
      });
    }
    out.sent = sent;
    return out;
  }
  if (going.empty()) return out;

  // What the parent holds after the removal, of what was to go, was not
  // removed.
  auto after = type_.commands.show(client(), parent);
  if (!after.ok()) {
    if (!IsNotFound(after.status())) out.sent = after.status();
    return out;
  }
  for (const ValueRemoval* r : going) {
    if (!unreachable.contains(r) && HeldOf(*after, r->kind).Holds(ListOf(r->kind), r->value)) {
      note(out.still, r->kind, r->name);
      if (ownership) ownership->Removed({r->kind, r->value}, freeipa::WriteEnd::kRefused);
    }
  }
  return out;
}

}  // namespace brackenfold::membership_detail
