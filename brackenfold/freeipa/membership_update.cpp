// An update of the list form: what takes access away goes first, and what
// widens it only once that went through.
#include <string>
#include <vector>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/membership_resource.h"
#include "freeipa/value_removal.h"
#include "freeipa/error_codes.h"
#include "freeipa/refused_members.h"

namespace brackenfold::membership_detail {

namespace {

Texts AllOf(const MemberLists& lists) {
  Texts out;
  for (const auto& l : lists) {
    if (l) out.insert(out.end(), l->begin(), l->end());
  }
  return out;
}

}  // namespace

bool MembershipResource::RefusesSeveral(NameKeys& keys, const MemberLists& add, tf::Diagnostics& diags) const {
  for (size_t i = 0; i < add.size() && i < type_.kinds.size(); ++i) {
    for (const auto& name : add[i].value_or(Texts{})) {
      if (!keys.Ambiguous(type_.kinds[i], name)) continue;
      auto host = keys.Host(name);
      AddClientError(diags,
                     Error(UpdateAddError(), freeipa::SeveralHostsRefusal(name, "", host.status()) + "; nothing was sent"));
      return true;
    }
  }
  return false;
}

void MembershipResource::Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) {
  MembershipModel plan, state;
  resp.diagnostics.append(req.state.Get(fields_, &state));
  if (!Load(req.plan, fields_, &plan, resp.diagnostics)) return;
  const auto& t = type_.texts;
  const std::string name = plan.Name.ValueString();
  if (auto attribute = EmptyMember(type_, plan)) {
    AddClientError(resp.diagnostics, Error(t.create_error, EmptyMemberError(*attribute)));
    return;
  }
  // A name known only at apply is refused as the plan refuses a configured one.
  if (const auto refused = MembersRefused(type_, plan); !refused.empty()) {
    AddClientError(resp.diagnostics, Error(UpdateAddError(), refused.front().second + "; nothing was sent"));
    return;
  }

  NameKeys keys(client(), req.private_state);
  if (type_.commands.keeps_external) {
    UpdateValues(ctx, state, plan, resp, keys);
    return;
  }
  std::vector<ListChange> changes;
  MemberLists add(type_.kinds.size()), remove(type_.kinds.size());
  bool add_due = false, remove_due = false;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    changes.emplace_back(type_.kinds[i], plan.List(i), state.List(i), &keys);
    if (plan.List(i) != state.List(i)) {
      ctx.log().Debug("[DEBUG] Update " + std::string(t.log_noun) + " " + std::string(type_.kinds[i].list) + " " +
                      plan.List(i).ToString());
    }
    if (!changes[i].add.empty()) {
      add[i] = changes[i].add;
      add_due = true;
    }
    if (!changes[i].remove.empty()) {
      remove[i] = changes[i].remove;
      remove_due = true;
    }
  }
  if (!KeysLookedUp(keys, resp.diagnostics) || RefusesSeveral(keys, add, resp.diagnostics)) return;
  // What the configuration keeps is claimed too, not only what it adds
  // (claimed where it is added, before the show that decides it): another
  // membership of the parent giving it up in this apply leaves it. The
  // state holds it already, so the claim stands at once.
  if (claims_) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      const MemberKind& kind = type_.kinds[i];
      for (const auto& member : Without(keys, kind, plan.List(i).ValueStrings(), changes[i].add)) {
        kept.push_back(freeipa::MemberClaimKey(kind.ipa_kind, keys(kind, member)));
      }
      if (plan.Single(i).IsKnown() && !plan.Single(i).IsNull()) {
        kept.push_back(freeipa::MemberClaimKey(kind.ipa_kind, keys(kind, plan.Single(i).ValueString())));
      }
    }
    if (!KeysLookedUp(keys, resp.diagnostics)) return;
    claims_->Claim(type_.suffix, name, kept);
  }

  // What the resource owns before its writes: its state's members; and
  // each it means to take off, which another membership's claim frees
  // wherever this update stops.
  freeipa::ValueOwnership ownership = NewOwnership();
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    for (const auto& member : state.List(i).ValueStrings()) ownership.Owned({i, MemberValue(keys, i, member)});
    for (const auto& member : changes[i].remove) {
      ownership.Removed({i, MemberValue(keys, i, member)}, freeipa::WriteEnd::kNotSent);
    }
  }
  if (!KeysLookedUp(keys, resp.diagnostics)) return;

  // Only an update that both adds and removes has an order to keep.
  Narrowing narrowing = type_.narrowing;
  bool stopped = false;
  if (add_due && remove_due) {
    auto found = NarrowingOf(name);
    if (!found.ok()) {
      AddClientError(resp.diagnostics, Error(t.remove_error, found.status().ToString() + "; nothing was sent"));
      stopped = true;
    } else {
      narrowing = *found;
    }
  }

  bool unanswered = false;
  if (stopped) {
    // Nothing was sent: what the update meant to take off and another
    // membership claims is given up below all the same.
  } else if (narrowing == Narrowing::kByAdding) {
    // Adds deny here: a member given up keeps denying until every new one
    // is in, so no moment denies less than either configuration does.
    AddsSent adds = add_due ? SendAdds(ctx, keys, name, add, changes, resp.diagnostics, &ownership) : AddsSent{true};
    unanswered = adds.unanswered;
    if (remove_due && adds.all) {
      SendRemovals(ctx, keys, name, remove, changes, false, resp.diagnostics, &ownership);
    } else if (remove_due) {
      AddClientError(resp.diagnostics, GoList(AllOf(remove)) + " not removed from " + name +
                                           " while members the configuration adds may not be on it; apply again "
                                           "once they are added");
    }
  } else {
    // Removals go first and adds only once they went through: a member
    // given up never keeps what the parent grants while a new one is
    // refused. FreeIPA keeps a protected group's last member, though: the
    // adds go first there, then the removal again, whatever became of
    // them (it narrows, and FreeIPA refuses it again while nothing else
    // is in), so such a group holds both for that moment.
    RemovalSent removal = remove_due
                              ? SendRemovals(ctx, keys, name, remove, changes, add_due, resp.diagnostics, &ownership)
                              : RemovalSent::kDone;
    if (add_due && removal == RemovalSent::kFailed) {
      AddClientError(resp.diagnostics, GoList(AllOf(add)) + " not added to " + name +
                                           " while members the configuration takes out may still be on it; apply "
                                           "again once they are removed");
    } else if (add_due) {
      unanswered = SendAdds(ctx, keys, name, add, changes, resp.diagnostics, &ownership).unanswered;
      if (removal == RemovalSent::kLastMember) {
        SendRemovals(ctx, keys, name, remove, changes, false, resp.diagnostics, &ownership);
      }
    }
  }
  // Whatever happened, the state written is what the server was left with.
  for (size_t i = 0; i < type_.kinds.size(); ++i) plan.List(i) = changes[i].Result(plan.List(i), state.List(i));
  if (resp.diagnostics.has_error()) {
    // What the resource still owns: a lost reply settled by one show, what
    // another membership took over given up.
    SettleOwnership(name, ownership);
    for (size_t i = 0; i < type_.kinds.size(); ++i) {
      fw::List& list = plan.List(i);
      if (list.IsNull() || list.Elements().empty()) continue;
      const Texts owned = OwnedNames(keys, ownership, i, type_.kinds[i].list, list.ValueStrings());
      list = owned.empty() ? fw::List::Null() : ListValue(owned);
    }
  } else if (remove_due && !unanswered) {
    DropLost(keys, name, plan, changes, resp.diagnostics);
  }
  keys.Keep(type_, plan, resp.private_state);
  resp.diagnostics.append(resp.state.Set(fields_, plan));
}

MembershipResource::AddsSent MembershipResource::SendAdds(const fw::Context& ctx, NameKeys& keys,
                                                          const std::string& parent, const MemberLists& add,
                                                          std::vector<ListChange>& changes, tf::Diagnostics& diags,
                                                          freeipa::ValueOwnership* ownership) const {
  auto outcome = AddMembers(ctx, keys, UpdateAddError(), parent, add, diags, false, ownership);
  if (!outcome) return {};
  for (size_t i = 0; i < type_.kinds.size(); ++i) changes[i].added = outcome->added[i].value_or(Texts{});
  if (outcome->refused || outcome->unanswered) return {false, outcome->unanswered};
  auto mistyped = TakeOffMistyped(ctx, keys, parent, outcome->added, diags);
  if (!mistyped) return {};
  bool all = true;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    changes[i].added = Without(keys, type_.kinds[i], changes[i].added, (*mistyped)[i]);
    all = all && (*mistyped)[i].empty();
  }
  return {all};
}

MembershipResource::RemovalSent MembershipResource::SendRemovals(const fw::Context& ctx, NameKeys& keys,
                                                                 const std::string& parent, const MemberLists& remove,
                                                                 std::vector<ListChange>& changes,
                                                                 bool last_member_waits, tf::Diagnostics& diags,
                                                                 freeipa::ValueOwnership* ownership,
                                                                 const std::vector<ValueRemoval>* values,
                                                                 const MemberLists* before,
                                                                 const std::set<std::string>* own) const {
  const auto& t = type_.texts;
  RemoveOutcome removal = values && before ? RemoveValues(ctx, keys, parent, *values, *before, own, ownership)
                                           : RemoveMembers(ctx, keys, parent, remove, ownership);
  auto& res = removal.sent;
  ctx.log().Debug("[DEBUG] " + Error(t.remove_error, res.ok() ? res->text : "<nil>"));
  // What another membership took over leaves this state, however the
  // removal ends: tried again in a later apply, where the other may act no
  // more, it would take the member off.
  for (size_t i = 0; i < type_.kinds.size() && i < removal.left.size(); ++i) changes[i].removed = removal.left[i];
  if (!res.ok()) {
    if (last_member_waits && freeipa::HasErrorCode(res.status(), freeipa::kLastMemberCode)) {
      ctx.log().Debug("[DEBUG] " + std::string(t.log_noun) + " removal from " + parent +
                      " refused as its last member: adding first, then removing again");
      return RemovalSent::kLastMember;
    }
    AddClientError(diags, Error(t.remove_error, res.status().ToString()));
    return RemovalSent::kFailed;
  }
  // A member already gone is where the removal wanted it. What another
  // membership took over leaves this state as if removed; what the parent
  // still keeps stays in it.
  MemberCommandOutcome outcome = *res;
  outcome.failed = WithoutAbsent(res->failed);
  std::vector<Texts> refused = RefusedByKind(keys, type_, remove, outcome);
  for (size_t i = 0; ownership && !type_.commands.keeps_external && i < refused.size(); ++i) {
    for (const auto& member : refused[i]) ownership->Removed({i, MemberValue(keys, i, member)}, freeipa::WriteEnd::kRefused);
  }
  const std::vector<Texts> stranded =
      removal.stranded.empty() ? std::vector<Texts>(type_.kinds.size()) : removal.stranded;
  for (size_t i = 0; i < type_.kinds.size(); ++i) {
    changes[i].removed =
        Without(keys, type_.kinds[i], Without(keys, type_.kinds[i], changes[i].remove, refused[i]), removal.still[i]);
    changes[i].removed = Without(keys, type_.kinds[i], changes[i].removed, stranded[i]);
  }
  if (AnyRefused(refused)) {
    AddClientError(diags, Error(t.remove_error, freeipa::OnlyRefused(outcome.failed, res->parent).Format()));
  }
  if (AnyRefused(removal.still)) AddClientError(diags, Error(t.remove_error, StillOn(parent, removal.still)));
  if (!removal.unreachable.empty()) AddClientError(diags, Error(t.remove_error, freeipa::UnreachedValues(parent, removal.unreachable)));
  if (!removal.kept_unreachable.empty()) {
    diags.add_warning("Value out of reach on " + parent, freeipa::LeftWithKeptNameWarning(parent, removal.kept_unreachable));
  }
  if (AnyRefused(stranded)) AddClientError(diags, Error(t.remove_error, StrandedOn(parent, stranded)));
  return AnyRefused(refused) || AnyRefused(removal.still) || !removal.unreachable.empty() || AnyRefused(stranded)
             ? RemovalSent::kFailed
             : RemovalSent::kDone;
}

}  // namespace brackenfold::membership_detail
