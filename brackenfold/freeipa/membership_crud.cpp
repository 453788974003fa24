#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/refused_members.h"
#include "freeipa/value_ownership.h"
#include "freeipa/value_removal.h"

namespace brackenfold::membership_detail {

void MembershipResource::Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) {
  MembershipModel plan;
  if (!Load(req.plan, fields_, &plan, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  ctx.log().Debug("[DEBUG] Create " + std::string(t.log_noun) + " " + name);
  if (auto attribute = EmptyMember(type_, plan)) {
    AddClientError(resp.diagnostics, Error(t.create_error, EmptyMemberError(*attribute)));
    return;
  }
  // A name known only at apply is refused as the plan refuses a configured one.
  if (const auto refused = MembersRefused(type_, plan); !refused.empty()) {
    AddClientError(resp.diagnostics, Error(t.create_error, refused.front().second + "; nothing was sent"));
    return;
  }

  NameKeys keys(client(), req.private_state);
  MemberLists members(type_.kinds.size());
  std::optional<size_t> single;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    if (plan.Single(i).IsNull()) continue;
    single = i;
    members[i] = Texts{plan.Single(i).ValueString()};
    plan.Id = fw::String::Known(freeipa::ComposeMembershipID(name, type_.kinds[i].code, plan.Single(i).ValueString()));
  }
  bool list_form = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    if (plan.List(i).IsNull()) continue;
    list_form = true;
    members[i] = plan.List(i).ValueStrings();
    if (type_.kinds[i].not_the_parent && Holds(keys, type_.kinds[i], *members[i], name)) {
      AddClientError(resp.diagnostics, Error(t.create_error, name + " cannot be membership of itself"));
      return;
    }
  }
  if (list_form) plan.Id = fw::String::Known(freeipa::ComposeMembershipID(name, type_.list_code, plan.Identifier.ValueString()));

  freeipa::ValueOwnership ownership = NewOwnership();
  auto outcome =
      AddMembers(ctx, keys, t.create_error, name, members, resp.diagnostics, single.has_value(), &ownership);
  if (!outcome) return;
  if (outcome->unanswered) {
    // Tainted with what one show finds of what was sent (all of it where
    // the show fails too), and what the parent held before, which the claim
    // made this membership's. A short host name may have been stored as
    // what it found now: the private record says so, as after an answer,
    // so that the next refresh and destroy count it.
    SettleOwnership(name, ownership);
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      if (!list_form || !members[i]) continue;
      const Texts owned = OwnedNames(keys, ownership, i, type_.kinds[i].list, *members[i]);
      plan.List(i) = ListValue(owned);
    }
    keys.Keep(type_, plan, resp.private_state);
    resp.diagnostics.append(resp.state.Set(fields_, plan));
    return;
  }
  MemberLists& added = outcome->added;
  auto mistyped = TakeOffMistyped(ctx, keys, name, added, resp.diagnostics);
  if (!mistyped) {
    // What the server holds is unknown: keep what was asked for, so that a
    // destroy takes it off again.
    if (list_form) {
      keys.Keep(type_, plan, resp.private_state);
      resp.diagnostics.append(resp.state.Set(fields_, plan));
    }
    return;
  }
  // A create that failed keeps what it found held only where a giver
  // relied on its claim: else the giver still holds it.
  if (resp.diagnostics.has_error()) KeepRelied(name, ownership);
  bool any_added = false;
  for (size_t i = 0; i < added.size(); ++i) {
    if (!added[i]) continue;
    added[i] = Without(keys, type_.kinds[i], *added[i], (*mistyped)[i]);
    if (resp.diagnostics.has_error()) {
      std::erase_if(*added[i], [&](const std::string& member) {
        const auto value = keys.Value(AttributeOf(i, single.has_value()), ListOf(i), member);
        return value && !ownership.Keeps({i, *value});
      });
    }
    any_added = any_added || !added[i]->empty();
    if (list_form && (!members[i] || added[i]->size() != members[i]->size())) plan.List(i) = ListValue(*added[i]);
  }
  // Nothing of it went in, or was held: there is nothing to record.
  if (resp.diagnostics.has_error() && (single || !any_added)) return;
  keys.Keep(type_, plan, resp.private_state);
  resp.diagnostics.append(resp.state.Set(fields_, plan));
}

void MembershipResource::Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) {
  MembershipModel state;
  if (!Load(req.state, fields_, &state, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string id = state.Id.ValueString();
  auto parsed = Parse(id);
  if (!parsed.ok()) {
    resp.diagnostics.add_error(std::string(t.parse_summary), ErrorOn(t.parse_error, id, parsed.status().ToString()));
    return;
  }
  ctx.log().Debug("[DEBUG] Read " + std::string(t.log_noun) + " " + id + " optArgs {All:true}");
  auto held = type_.commands.show(client(), parsed->parent);
  if (!held.ok()) {
    if (IsNotFound(held.status())) {
      ctx.log().Debug(std::string(t.parent_gone_log));
      resp.state.RemoveResource();
    } else {
      AddClientError(resp.diagnostics, ErrorOn(t.read_error, parsed->parent, held.status().ToString()));
    }
    return;
  }
  // Right after an import only "id" is set: what names the instance comes
  // from it. Its lists stay null: the parent's other members may belong to
  // other instances or to no one, and the next plan adds what the
  // configuration lists (FreeIPA then reports them already there).
  const bool imported = state.Name.IsNull();
  if (imported) state.Name = fw::String::Known(parsed->parent);
  NameKeys keys(client(), req.private_state);
  std::map<std::string, std::map<std::string, freeipa::NameValue>> stale_kept;
  Texts leftover;     // described, for the state's leftover_forms
  Texts unreachable;  // described: stale values no request reaches now

  // A single member a failed destroy released is no longer this
  // membership's, whoever holds it since: only what it left over keeps it.
  const std::optional<size_t> released_kind =
      SingleKind(parsed->kind) && !imported && Released(state, *SingleKind(parsed->kind)) ? SingleKind(parsed->kind)
                                                                                         : std::nullopt;
  if (released_kind) {
    // Nothing of the member is read: the leftovers below decide.
  } else if (auto k = SingleKind(parsed->kind)) {
    const MemberKind& kind = type_.kinds[*k];
    const bool present = HoldsName(keys, kind.single, *held, *k, parsed->member);
    // A name the parent holds in another form stays in sight: the next
    // apply settles it (adds what it stands for, or a destroy takes it).
    const bool other_forms = !present && FormsLeft(keys, kind.single, *held, *k, parsed->member, leftover);
    if (!present && !other_forms) keys.NotHeld(kind, parsed->member, MembersHeld(*held, *k));
    if (!KeysLookedUp(keys, resp.diagnostics)) return;
    if (!present && !other_forms) {
      const auto& gone = kind.member_gone_log;
      if (!gone.empty()) ctx.log().Debug(std::string(gone));
      resp.state.RemoveResource();
      return;
    }
    // A member respelled in place ("Alice" for alice, a host's short name
    // for the full one the identifier holds, or the other way round) keeps
    // its spelling: a short name by what it stood for when stored.
    const fw::String& single = state.Single(*k);
    const bool respelled =
        !single.IsNull() && (freeipa::SameMemberName(kind.ipa_kind, single.ValueString(), parsed->member) ||
                             ((freeipa::IsShortHostName(kind.ipa_kind, single.ValueString()) ||
                               freeipa::IsShortHostName(kind.ipa_kind, parsed->member)) &&
                              keys(kind, single.ValueString()) == keys(kind, parsed->member)));
    if (!KeysLookedUp(keys, resp.diagnostics)) return;
    if (!respelled) state.Single(*k) = fw::String::Known(parsed->member);
    if (present) StaleOf(keys, kind.single, *held, *k, parsed->member, leftover, unreachable);
  } else {
    // Lists that are all empty (or null) miss nothing: the parent holding
    // none of their kinds does not drop them.
    bool holds_members = false;
    for (size_t i = 0; i < type_.kinds.size(); ++i) holds_members = holds_members || !state.List(i).Elements().empty();
    if (imported) {
      state.Identifier = parsed->member.empty() ? fw::String::Null() : fw::String::Known(parsed->member);
    } else {
      for (size_t i = 0; i < type_.kinds.size(); ++i) {
        fw::List& list = state.List(i);
        const std::string attribute(type_.kinds[i].list);
        const freeipa::HeldList held_of_list = HeldOf(*held, i);
        // What the record says this resource stored for a name the state
        // no longer holds stays recorded while the parent holds it: the
        // next apply takes it off.
        for (const auto& gone : keys.RecordedNames(attribute)) {
          auto recorded = keys.Recorded(attribute, ListOf(i), gone);
          if (!recorded || !held_of_list.Holds(ListOf(i), *recorded)) continue;
          stale_kept[attribute][gone] = *recorded;
          if (!list.IsNull() && WithoutNames(type_.kinds[i], {gone}, list.ValueStrings()).empty()) continue;
          AddDescribed(leftover, recorded->Describe(ListOf(i)));
        }
        if (list.IsNull()) continue;
        const std::optional<Texts>& held_of_kind = (*held)[i];
        if (!held_of_kind && type_.kinds[i].none_held_reads_empty) {
          list = ListValue(Texts{});
          continue;
        }
        // A parent that lists none of this kind holds none of the state's.
        const Texts server = held_of_kind.value_or(Texts{});
        const std::string word = std::string(t.log_noun) + " " + std::string(type_.kinds[i].log_word);
        ctx.log().Debug("[DEBUG] Read freeipa " + word + " " + GoList(server));
        Texts kept;
        for (const auto& element : list.Elements()) {
          if (!element.IsKnown()) {
            ctx.log().Debug("[DEBUG] Read freeipa " + word + " failed with error " + element.ToString());
          } else if (HoldsName(keys, attribute, *held, i, element.ValueString())) {
            ctx.log().Debug("[DEBUG] Read freeipa " + word + " " + element.ValueString() + " is present in results");
            kept.push_back(element.ValueString());
            StaleOf(keys, attribute, *held, i, element.ValueString(), leftover, unreachable);
          } else if (!FormsLeft(keys, attribute, *held, i, element.ValueString(), leftover)) {
            keys.NotHeld(type_.kinds[i], element.ValueString(), MembersHeld(*held, i));
          }
        }
        // An empty list stays empty, so that a configured [] does not
        // plan a change after every refresh.
        if (!list.Elements().empty()) list = kept.empty() ? fw::List::Null() : ListValue(kept);
      }
      if (!KeysLookedUp(keys, resp.diagnostics)) return;
    }
    if (type_.list_drop == ListDropRule::kParentHoldsNone && (imported || holds_members) &&
        std::none_of(held->begin(), held->begin() + type_.kinds.size(), [](const auto& l) { return l.has_value(); })) {
      resp.state.RemoveResource();
      return;
    }
  }
  // What was left stays left, while the parent holds it, until an apply
  // settles it; but what no request reaches now, and an administrator's
  // value beside a name the state holds as what it stands for, which the
  // update keeps.
  for (const auto& text : state.Leftover.ValueStrings()) {
    const auto left = LeftoverValue(text);
    if (!left || !HeldOf(*held, left->first).Holds(ListOf(left->first), left->second)) continue;
    if (std::find(unreachable.begin(), unreachable.end(), text) != unreachable.end()) continue;
    if (BesideAHeldName(keys, state, *held, left->first, left->second)) continue;
    AddDescribed(leftover, text);
  }
  if (!unreachable.empty()) {
    resp.diagnostics.add_warning("Value out of reach on " + parsed->parent,
                                 freeipa::UnreachableWarning(parsed->parent, unreachable));
  }
  state.Leftover = leftover.empty() ? fw::List::Null() : ListValue(leftover);
  if (released_kind && leftover.empty()) {
    ctx.log().Debug("[DEBUG] " + std::string(t.log_noun) + " member released by a failed destroy");
    resp.state.RemoveResource();
    return;
  }
  keys.Keep(type_, state, resp.private_state, stale_kept);
  resp.diagnostics.append(resp.state.Set(fields_, state));
}

void MembershipResource::Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) {
  MembershipModel state;
  if (!Load(req.state, fields_, &state, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string id = state.Id.ValueString();
  auto parsed = Parse(id);
  if (!parsed.ok()) {
    const std::string what = t.delete_parse_error.empty() ? "Error parsing ID of freeipa" + std::string(type_.suffix)
                                                          : std::string(t.delete_parse_error);
    AddClientError(resp.diagnostics, ErrorOn(what, id, parsed.status().ToString()));
    return;
  }
  const std::optional<size_t> single = SingleKind(parsed->kind);
  MemberLists members(type_.kinds.size());
  if (single) {
    // A single member a failed destroy released (no longer this
    // membership's) is named by none: only what it left over goes.
    if (!Released(state, *single)) {
      members[*single] = Texts{type_.delete_source == DeleteMemberSource::kIdentifier
                                   ? parsed->member
                                   : state.Single(*single).ValueString()};
    }
  } else {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      ctx.log().Debug("[DEBUG] Delete " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      state.List(i).ToString());
      if (!state.List(i).IsNull()) members[i] = state.List(i).ValueStrings();
    }
  }
  NameKeys keys(client(), req.private_state);
  RemoveOutcome removal{MemberCommandOutcome{}, {}, {}};
  // What the resource owns before its writes, each value it means to take
  // off: another membership's claim frees it wherever this destroy stops.
  freeipa::ValueOwnership ownership = NewOwnership();
  std::vector<ValueRemoval> removals;
  if (type_.commands.keeps_external) {
    // Every form the parent shows for the state's names goes, and what the
    // record says this resource stored.
    // Stopped before it could tell the forms apart: what another
    // membership claims by its name's spelling was given up to it.
    auto give_up_claimed = [&] {
      if (single) {
        const std::string member = members[*single] ? members[*single]->front() : "";
        if (member.empty() || !GivenUpTo(parsed->parent, freeipa::SpellingClaim(ListOf(*single), member))) return;
        const std::string attribute(type_.kinds[*single].single);
        auto recorded = keys.Recorded(attribute, ListOf(*single), member);
        if (recorded && !GivenUpTo(parsed->parent, recorded->Claim(ListOf(*single)))) return;
        state.Single(*single) = fw::String::Null();
        keys.Keep(type_, state, resp.private_state);
        resp.diagnostics.append(resp.state.Set(fields_, state));
        return;
      }
      std::vector<Texts> leaving;
      for (const auto& m : members) leaving.push_back(m.value_or(Texts{}));
      if (GiveUpClaimedNames(state, leaving, keys, resp.private_state)) {
        resp.diagnostics.append(resp.state.Set(fields_, state));
      }
    };
    auto before = type_.commands.show(client(), parsed->parent);
    if (!before.ok()) {
      if (IsNotFound(before.status())) return;
      AddClientError(resp.diagnostics, ErrorOn(t.delete_error, id, before.status().ToString()));
      give_up_claimed();
      return;
    }
    removals = FormsToDelete(keys, members, *before, single.has_value(), state.Leftover);
    if (!KeysLookedUp(keys, resp.diagnostics)) {
      give_up_claimed();
      return;
    }
    if (removals.empty()) return;  // nothing of it is held
    for (const auto& r : removals) {
      ownership.Owned({r.kind, r.value});
      ownership.Removed({r.kind, r.value}, freeipa::WriteEnd::kNotSent);
    }
    removal = RemoveValues(ctx, keys, parsed->parent, removals, *before, nullptr, &ownership);
  } else {
    bool any = false;
    for (size_t i = 0; i < members.size(); ++i) {
      for (const auto& member : members[i].value_or(Texts{})) {
        ownership.Owned({i, MemberValue(keys, i, member)});
        ownership.Removed({i, MemberValue(keys, i, member)}, freeipa::WriteEnd::kNotSent);
        any = true;
      }
    }
    if (!any) return;  // a released member: nothing is this membership's
    removal = RemoveMembers(ctx, keys, parsed->parent, members, &ownership);
  }
  const auto& res = removal.sent;
  if (!removal.kept_unreachable.empty()) {
    resp.diagnostics.add_warning("Value out of reach on " + parsed->parent,
                                 freeipa::LeftWithKeptNameWarning(parsed->parent, removal.kept_unreachable));
  }
  if (res.ok() && AnyRefused(removal.stranded)) {
    AddClientError(resp.diagnostics, ErrorOn(t.delete_error, id, StrandedOn(parsed->parent, removal.stranded)));
  } else if (res.ok() && AnyRefused(removal.still)) {
    AddClientError(resp.diagnostics, ErrorOn(t.delete_error, id, StillOn(parsed->parent, removal.still)));
  } else if (res.ok() && !removal.unreachable.empty()) {
    AddClientError(resp.diagnostics,
                   ErrorOn(t.delete_error, id, freeipa::UnreachedValues(parsed->parent, removal.unreachable)));
  } else {
    DeleteSucceeded(res.status(), ErrorOn(t.delete_error, id, res.status().ToString()), resp.diagnostics);
  }
  if (!resp.diagnostics.has_error()) return;
  // The object stays in Terraform's state with what the resource still
  // owns, so that the destroy tried again, or the object kept, never takes
  // off what was removed for certain or left to another membership. A
  // single member no longer owned leaves the state's attribute: a roll-back
  // then plans a replacement that puts it back, and a destroy tried again
  // sends nothing for it.
  SettleOwnership(parsed->parent, ownership);
  const auto owned = [&](size_t i, const freeipa::NameValue& value) { return ownership.Keeps({i, value}); };
  Texts left;
  if (single) {
    fw::String& name = state.Single(*single);
    if (!name.IsNull()) {
      const Texts kept = OwnedNames(keys, ownership, *single, type_.kinds[*single].single, Texts{parsed->member},
                                    removals);
      if (kept.empty()) name = fw::String::Null();
    }
  } else {
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      fw::List& list = state.List(i);
      if (list.IsNull() || list.Elements().empty()) continue;
      const Texts kept = OwnedNames(keys, ownership, i, type_.kinds[i].list, list.ValueStrings(), removals);
      list = kept.empty() ? fw::List::Null() : ListValue(kept);
    }
  }
  for (const auto& r : removals) {
    if (!owned(r.kind, r.value)) continue;
    Texts names = state.List(r.kind).ValueStrings();
    if (single && r.kind == *single && !state.Single(r.kind).IsNull()) names.push_back(parsed->member);
    const std::string_view attribute = AttributeOf(r.kind, single.has_value());
    const bool a_kept_name = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      const auto value = keys.Value(attribute, ListOf(r.kind), n);
      return value && *value == r.value;
    });
    if (!a_kept_name) AddDescribed(left, r.value.Describe(ListOf(r.kind)));
  }
  if (type_.commands.keeps_external) state.Leftover = left.empty() ? fw::List::Null() : ListValue(left);
  std::map<std::string, std::map<std::string, freeipa::NameValue>> stale;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    for (const std::string_view a : {type_.kinds[i].list, type_.kinds[i].single}) {
      const std::string attribute(a);
      for (const auto& member : keys.RecordedNames(attribute)) {
        auto recorded = keys.Recorded(attribute, ListOf(i), member);
        if (recorded && owned(i, *recorded)) stale[attribute][member] = *recorded;
      }
    }
  }
  keys.Keep(type_, state, resp.private_state, stale, owned);
  resp.diagnostics.append(resp.state.Set(fields_, state));
}
}  // namespace brackenfold::membership_detail
