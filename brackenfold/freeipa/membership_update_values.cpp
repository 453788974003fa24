// The update of a parent that keeps the names it cannot find as external
// values (a sudo rule), by value: what the plan's names stand for is what
// the parent is to hold; a name that leaves takes off every form the parent
// shows for it, and a value this resource stored for a name that now stands
// for another goes too, unless a planned name stands for it.
#include <set>
#include <string>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"

namespace brackenfold::membership_detail {

void MembershipResource::UpdateValues(const fw::Context& ctx, const MembershipModel& state, MembershipModel& plan,
                                      fw::UpdateResponse& resp, NameKeys& keys) const {
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  const size_t n = type_.kinds.size();
  std::vector<ListChange> changes;
  for (size_t i = 0; i < n; ++i) {
    changes.emplace_back(type_.kinds[i], plan.List(i), state.List(i));
    if (plan.List(i) != state.List(i)) {
      ctx.log().Debug("[DEBUG] Update " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      plan.List(i).ToString());
    }
  }
  auto shown = type_.commands.show(client(), name);
  if (!shown.ok() && !IsNotFound(shown.status())) {
    AddClientError(resp.diagnostics, Error(t.remove_error, shown.status().ToString() + "; nothing was sent"));
    return;
  }
  // A parent that is not there holds nothing: the add answers as FreeIPA does.
  const MemberLists before = shown.ok() ? *shown : MemberLists(2 * n);

  // What the plan's names stand for.
  std::set<std::string> wanted;
  for (size_t i = 0; i < n; ++i) {
    const freeipa::HeldList held = HeldOf(before, i);
    for (const auto& member : plan.List(i).ValueStrings()) {
      if (auto value = keys.Value(type_.kinds[i].list, ListOf(i), member, &held)) wanted.insert(value->Claim(ListOf(i)));
    }
  }
  // What goes: every form of a name that leaves, and what the record says
  // this resource stored for a name that stands for another value now
  // (an object created or deleted by hand), unless a planned name stands
  // for it.
  std::vector<ValueRemoval> removals;
  std::set<std::string> removing;
  auto remove_value = [&](size_t i, const freeipa::NameValue& value, const std::string& member) {
    const std::string claim = value.Claim(ListOf(i));
    if (wanted.contains(claim) || !removing.insert(claim).second) return;
    removals.push_back({i, value, member});
  };
  MemberLists remove(n), add(n);
  std::vector<Texts> held_already(n);  // names the plan brings in whose value the parent holds
  bool add_due = false;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view attribute = type_.kinds[i].list;
    const freeipa::HeldList held = HeldOf(before, i);
    for (const auto& member : changes[i].remove) {
      for (const auto& value : keys.FormsHeld(attribute, ListOf(i), member, held)) remove_value(i, value, member);
    }
    for (const auto& member : keys.RecordedNames(attribute)) {
      auto recorded = keys.Recorded(attribute, ListOf(i), member);
      if (recorded && held.Holds(ListOf(i), *recorded)) remove_value(i, *recorded, member);
    }
    if (!changes[i].remove.empty()) remove[i] = changes[i].remove;
    // What the plan's names stand for and the parent lacks.
    for (const auto& member : plan.List(i).ValueStrings()) {
      if (keys.Holds(attribute, ListOf(i), member, held)) {
        if (WithoutNames(type_.kinds[i], {member}, changes[i].add).empty()) held_already[i].push_back(member);
        continue;
      }
      if (!add[i]) add[i].emplace();
      add[i]->push_back(member);
      add_due = true;
    }
  }
  if (!KeysLookedUp(keys, resp.diagnostics) || RefusesSeveral(keys, add, resp.diagnostics)) return;
  const bool remove_due = !removals.empty() || std::any_of(remove.begin(), remove.end(), [](const auto& r) {
    return r.has_value();
  });

  // Removals go first and adds only once they went through: a member given
  // up never keeps what the parent grants while a new one is refused.
  RemovalSent removal = RemovalSent::kDone;
  if (remove_due) {
    removal = SendRemovals(ctx, keys, name, remove, changes, false, resp.diagnostics, &removals, &before);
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
    unanswered = SendAdds(ctx, keys, name, add, changes, resp.diagnostics).unanswered;
  }
  for (size_t i = 0; i < n; ++i) {
    changes[i].added.insert(changes[i].added.end(), held_already[i].begin(), held_already[i].end());
  }
  // Whatever happened, the state written is what the server was left with;
  // after an add without an answer the next refresh settles that.
  for (size_t i = 0; i < n; ++i) plan.List(i) = changes[i].Result(plan.List(i), state.List(i));
  if (remove_due && !unanswered) DropLost(keys, name, plan, changes, resp.diagnostics);
  keys.Keep(type_, plan, resp.private_state);
  resp.diagnostics.append(resp.state.Set(fields_, plan));
}

}  // namespace brackenfold::membership_detail
