// The update of a parent that keeps the names it cannot find as external
// values (a sudo rule), by value: what the plan's names stand for is what
// the parent is to hold, claimed whether it is added or found held; a name
// that leaves takes off every form the parent shows for it; a value this
// resource stored for a name that now stands for another goes too, and so
// does what a refresh found left of names that left, unless a planned name
// stands for it or has it as a form (an administrator's value beside).
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"

namespace brackenfold::membership_detail {

namespace {

// One planned name of kind i, with the attribute it is configured in.
struct PlannedName {
  std::string_view attribute;
  std::string name;
};

}  // namespace

void MembershipResource::UpdateValues(const fw::Context& ctx, const MembershipModel& state, MembershipModel& plan,
                                      fw::UpdateResponse& resp, NameKeys& keys) const {
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  const size_t n = type_.kinds.size();
  std::vector<ListChange> changes;
  std::vector<std::vector<PlannedName>> planned(n);
  for (size_t i = 0; i < n; ++i) {
    changes.emplace_back(type_.kinds[i], plan.List(i), state.List(i));
    if (plan.List(i) != state.List(i)) {
      ctx.log().Debug("[DEBUG] Update " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      plan.List(i).ToString());
    }
    for (const auto& member : plan.List(i).ValueStrings()) planned[i].push_back({type_.kinds[i].list, member});
    if (plan.Single(i).IsKnown() && !plan.Single(i).IsNull()) {
      planned[i].push_back({type_.kinds[i].single, plan.Single(i).ValueString()});
    }
  }
  auto show = [&]() -> std::optional<MemberLists> {
    auto shown = type_.commands.show(client(), name);
    if (!shown.ok() && !IsNotFound(shown.status())) {
      AddClientError(resp.diagnostics, Error(t.remove_error, shown.status().ToString() + "; nothing was sent"));
      return std::nullopt;
    }
    // A parent that is not there holds nothing: the add answers as FreeIPA does.
    return shown.ok() ? *shown : MemberLists(2 * n);
  };
  auto shown = show();
  auto give_up_claimed = [&] {
    MembershipModel out = state;
    std::vector<Texts> leaving;
    for (const auto& c : changes) leaving.push_back(c.remove);
    if (GiveUpClaimedNames(out, leaving, keys, resp.private_state)) resp.diagnostics.append(resp.state.Set(fields_, out));
  };
  if (!shown) {
    give_up_claimed();
    return;
  }
  MemberLists before = std::move(*shown);

  // What the plan's names stand for is claimed, held or not, with each
  // name's spelling: another membership of the parent giving one up in
  // this apply leaves it, whatever order Terraform runs the two in.
  std::set<std::string> wanted;
  std::vector<std::string> claimed;
  bool found_held = false;
  for (size_t i = 0; i < n; ++i) {
    const freeipa::HeldList held = HeldOf(before, i);
    for (const auto& p : planned[i]) {
      claimed.push_back(freeipa::SpellingClaim(ListOf(i), p.name));
      auto value = keys.Value(p.attribute, ListOf(i), p.name, &held);
      if (!value) continue;
      wanted.insert(value->Claim(ListOf(i)));
      claimed.push_back(value->Claim(ListOf(i)));
      found_held = found_held || held.Holds(ListOf(i), *value);
    }
  }
  if (!KeysLookedUp(keys, resp.diagnostics)) {
    give_up_claimed();
    return;
  }
  // Settling until the show after it answers: a giver waits for it rather
  // than leave a value to a claim that a failed show withdraws.
  if (claims_) claims_->ClaimPending(type_.suffix, name, claimed);
  // A value found held may have been taken off between the show and the
  // claim: what the parent holds now decides the adds.
  if (found_held && claims_) {
    auto again = show();
    if (!again) {
      claims_->Unclaim(type_.suffix, name, claimed);
      give_up_claimed();
      return;
    }
    before = std::move(*again);
  }
  if (claims_) claims_->Confirm(type_.suffix, name, claimed);

  // What goes: every form of a name that leaves, what the record says this
  // resource stored for a name that stands for another value now (an
  // object created or deleted by hand), and what a refresh found left of
  // names no planned name has as a form; never what a planned name stands
  // for.
  std::vector<ValueRemoval> removals;
  std::set<std::string> removing;
  auto remove_value = [&](size_t i, const freeipa::NameValue& value, const std::string& member, bool spelling_kept,
                          bool name_kept = false) {
    const std::string claim = value.Claim(ListOf(i));
    if (wanted.contains(claim) || !removing.insert(claim).second) return;
    removals.push_back({i, value, member, spelling_kept, name_kept});
  };
  // What the resource owns before its writes: what its record says it
  // stored, what its state's names stand for, and what a refresh left in
  // sight, each where the parent holds it.
  freeipa::ValueOwnership ownership = NewOwnership();
  for (size_t i = 0; i < n; ++i) {
    const freeipa::HeldList held = HeldOf(before, i);
    for (const std::string_view attribute : {type_.kinds[i].list, type_.kinds[i].single}) {
      for (const auto& member : keys.RecordedNames(attribute)) {
        auto recorded = keys.Recorded(attribute, ListOf(i), member);
        if (recorded && held.Holds(ListOf(i), *recorded)) ownership.Owned({i, *recorded});
      }
    }
    Texts prior = state.List(i).ValueStrings();
    if (state.Single(i).IsKnown() && !state.Single(i).IsNull()) prior.push_back(state.Single(i).ValueString());
    for (const auto& member : prior) {
      const std::string_view attribute = WithoutNames(type_.kinds[i], {member}, state.List(i).ValueStrings()).empty()
                                             ? type_.kinds[i].list
                                             : type_.kinds[i].single;
      auto value = keys.Value(attribute, ListOf(i), member, &held);
      if (value && held.Holds(ListOf(i), *value)) ownership.Owned({i, *value});
    }
  }
  for (const auto& text : state.Leftover.ValueStrings()) {
    if (const auto left = LeftoverValue(text); left && HeldOf(before, left->first).Holds(ListOf(left->first), left->second)) {
      ownership.Owned({left->first, left->second});
    }
  }
  // Whether the configuration keeps `member` of kind i.
  auto planned_name = [&](size_t i, const std::string& member) {
    return std::any_of(planned[i].begin(), planned[i].end(), [&](const PlannedName& p) {
      return WithoutNames(type_.kinds[i], {member}, {p.name}).empty();
    });
  };
  // The forms the parent holds of the planned names (by claim), found once
  // where something a refresh left is to be judged.
  std::optional<std::set<std::string>> planned_forms;
  auto form_of_planned = [&](size_t i, const freeipa::NameValue& value) {
    if (!planned_forms) {
      planned_forms.emplace();
      for (size_t j = 0; j < n; ++j) {
        for (const auto& p : planned[j]) {
          for (const auto& form : keys.FormsHeld(p.attribute, ListOf(j), p.name, HeldOf(before, j))) {
            planned_forms->insert(form.Claim(ListOf(j)));
          }
        }
      }
    }
    return planned_forms->contains(value.Claim(ListOf(i)));
  };
  MemberLists remove(n), add(n);
  std::vector<Texts> held_already(n);  // names the plan brings in whose value the parent holds
  bool add_due = false;
  // The record's values first: a value of an attribute kinds share is this
  // resource's wherever a leaving name shows it too.
  for (size_t i = 0; i < n; ++i) {
    for (const std::string_view attribute : {type_.kinds[i].list, type_.kinds[i].single}) {
      for (const auto& member : keys.RecordedNames(attribute)) {
        auto recorded = keys.Recorded(attribute, ListOf(i), member);
        if (recorded && HeldOf(before, i).Holds(ListOf(i), *recorded)) {
          remove_value(i, *recorded, member, false, planned_name(i, member));
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const freeipa::HeldList held = HeldOf(before, i);
    for (const auto& member : changes[i].remove) {
      for (const auto& value : keys.FormsHeld(type_.kinds[i].list, ListOf(i), member, held)) {
        remove_value(i, value, member, true);
      }
    }
    if (!changes[i].remove.empty()) remove[i] = changes[i].remove;
    // What the plan's names stand for and the parent lacks.
    for (const auto& p : planned[i]) {
      if (keys.Holds(p.attribute, ListOf(i), p.name, held)) {
        if (WithoutNames(type_.kinds[i], {p.name}, changes[i].add).empty()) held_already[i].push_back(p.name);
        continue;
      }
      if (!add[i]) add[i].emplace();
      add[i]->push_back(p.name);
      add_due = true;
    }
  }
  for (const auto& text : state.Leftover.ValueStrings()) {
    const auto left = LeftoverValue(text);
    if (!left) continue;
    const auto& [i, value] = *left;
    if (HeldOf(before, i).Holds(ListOf(i), value) && !form_of_planned(i, value)) remove_value(i, value, value.key, true);
  }
  // What the plan's names stand for is the resource's where the parent
  // holds it, whatever becomes of the update: the claim binds it.
  for (size_t i = 0; i < n; ++i) {
    const freeipa::HeldList held = HeldOf(before, i);
    for (const auto& p : planned[i]) {
      if (auto value = keys.Value(p.attribute, ListOf(i), p.name, &held)) {
        ownership.Claimed({i, *value}, held.Holds(ListOf(i), *value), {freeipa::SpellingClaim(ListOf(i), p.name)});
      }
    }
  }
  // Each value to take off is the resource's to take off until it went;
  // another membership's claim frees it wherever this update stops.
  for (const auto& r : removals) {
    ownership.Owned({r.kind, r.value});
    ownership.Removed({r.kind, r.value}, freeipa::WriteEnd::kNotSent);
  }
  const bool stopped = !KeysLookedUp(keys, resp.diagnostics) || RefusesSeveral(keys, add, resp.diagnostics);
  const bool remove_due = !removals.empty() || std::any_of(remove.begin(), remove.end(), [](const auto& r) {
    return r.has_value();
  });

  // Removals go first and adds only once they went through: a member given
  // up never keeps what the parent grants while a new one is refused.
  RemovalSent removal = RemovalSent::kDone;
  if (stopped) {
    removal = RemovalSent::kFailed;
    add_due = false;
  } else if (remove_due) {
    removal = SendRemovals(ctx, keys, name, remove, changes, false, resp.diagnostics, &ownership, &removals, &before,
                           &wanted);
  }
  bool unanswered = false;
  if (add_due && removal == RemovalSent::kFailed) {
    Texts names;
    for (const auto& l : add) {
      if (l) names.insert(names.end(), l->begin(), l->end());
    }
    AddClientError(resp.diagnostics, GoList(names) + " not added to " + name +
                                         " while members the configuration takes out may still be on it; apply "
                                         "again once they are removed");
  } else if (add_due) {
    unanswered = SendAdds(ctx, keys, name, add, changes, resp.diagnostics, &ownership).unanswered;
  }
  // What the update found held is its own, whether it went through or
  // not: a membership giving it up in this apply left it to this claim.
  for (size_t i = 0; i < n; ++i) {
    changes[i].added.insert(changes[i].added.end(), held_already[i].begin(), held_already[i].end());
  }
  for (size_t i = 0; i < n; ++i) plan.List(i) = changes[i].Result(plan.List(i), state.List(i));
  const auto owned = [&](size_t i, const freeipa::NameValue& value) { return ownership.Keeps({i, value}); };
  std::map<std::string, std::map<std::string, freeipa::NameValue>> stale;
  if (resp.diagnostics.has_error()) {
    // The state and record say what the resource still owns: a lost reply
    // settled by one show, what was removed for certain or taken over by
    // another membership no longer its own, whatever the apply does next.
    SettleOwnership(name, ownership);
    for (size_t i = 0; i < n; ++i) {
      fw::List& list = plan.List(i);
      if (list.IsNull() || list.Elements().empty()) continue;
      const Texts kept = OwnedNames(keys, ownership, i, type_.kinds[i].list, list.ValueStrings(), removals);
      list = kept.empty() ? fw::List::Null() : ListValue(kept);
    }
    // What is still to go stays in sight.
    Texts left;
    for (const auto& text : state.Leftover.ValueStrings()) {
      if (const auto l = LeftoverValue(text); l && owned(l->first, l->second)) AddDescribed(left, text);
    }
    for (const auto& r : removals) {
      if (owned(r.kind, r.value) && !r.name_kept) AddDescribed(left, r.value.Describe(ListOf(r.kind)));
    }
    plan.Leftover = left.empty() ? fw::List::Null() : ListValue(left);
    // What the record holds for names the state no longer lists, while
    // the resource owns it.
    for (size_t i = 0; i < n; ++i) {
      const std::string attribute(type_.kinds[i].list);
      for (const auto& member : keys.RecordedNames(attribute)) {
        auto recorded = keys.Recorded(attribute, ListOf(i), member);
        if (recorded && owned(i, *recorded)) stale[attribute][member] = *recorded;
      }
    }
  } else if (remove_due && !unanswered) {
    DropLost(keys, name, plan, changes, resp.diagnostics);
  }
  keys.Keep(type_, plan, resp.private_state, stale, owned);
  resp.diagnostics.append(resp.state.Set(fields_, plan));
}

}  // namespace brackenfold::membership_detail
