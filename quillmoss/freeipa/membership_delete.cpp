// A membership's delete; from a parent that keeps external values, in
// every form the parent holds the name.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "freeipa/member_names.h"
#include "freeipa/server_answered.h"
#include "freeipa/value_claims.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

std::string ReleasedLog(const MembershipType& type, const ::freeipa::MembershipIdParts& id) {
  return "[DEBUG] " + std::string(type.type) + " member " + id.member + " of " + id.parent +
         " was let go by a destroy that failed: nothing to take off";
}

// A destroy stopped before it could tell the member's forms apart (its
// show or a lookup failed): where another membership of this apply claims
// the member's name, and what this membership stored for it, every form
// was given up to it, whatever this destroy sent: nothing of the member is
// this membership's any more.
void ReleaseIfNameClaimed(const MembershipType& type, const std::any& meta, const ::freeipa::MembershipIdParts& id,
                          size_t kind, legacy::ResourceData& d) {
  auto claims = ClaimsOf(meta);
  if (!claims) return;
  const ::freeipa::NameList list = ListOf(type, kind);
  auto claimed = [&](const std::string& key) {
    return ::freeipa::ClaimOf(claims.get(), type.type, id.parent, key) == ::freeipa::ClaimOn::kStands;
  };
  if (!claimed(::freeipa::SpellingClaim(list, id.member))) return;
  if (auto recorded = RecordedValue(d, list); recorded && !claimed(recorded->Claim(list))) return;
  ReleaseMember(type, kind, d);
}

// The delete of a member of a parent that keeps external values: what this
// membership stored, every value the parent shows for the identifier's and
// the state's spelling of the name, and what a refresh found left.
tf::Diagnostics DeleteFromRule(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                               const ::freeipa::Client& client, const std::any& meta,
                               const ::freeipa::MembershipIdParts& id, size_t kind) {
  auto shown = ShowHeld(type, client, id, kind);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) {
      ReleaseIfNameClaimed(type, meta, id, kind, d);
      return Failure(Prefixed(type.texts.delete_error, shown.status().ToString()));
    }
    Log(ctx, type.texts.delete_gone_log);
    d.SetId("");
    return {};
  }
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  const std::string spelt = d.Get(std::string(type.kinds[kind].attribute)).as_string();
  // After a destroy that failed, nothing of the member is this
  // membership's (MemberRecord): only what is left over goes.
  const bool released = MemberRecord::Of(d).released;
  std::vector<std::string> names;
  if (!released) names.push_back(id.member);
  if (!released && !spelt.empty() && !::freeipa::SameMemberName(ipa_kind, spelt, id.member)) names.push_back(spelt);
  auto going = FormsToTakeOff(d, client, id, ipa_kind, *shown, names, std::nullopt);
  if (!going.ok()) {
    ReleaseIfNameClaimed(type, meta, id, kind, d);
    return Failure(Prefixed(type.texts.delete_error, going.status().ToString()));
  }
  // The values before this one are the member's record and forms of its names.
  const size_t of_names = going->size();
  for (const auto& value : LeftoverValues(d.Get(kLeftoverFormsKey).as_list(), shown->lists.front(), shown->held.front())) {
    if (std::none_of(going->begin(), going->end(), [&](const Going& g) { return g.value == value; })) {
      going->push_back(Going{value, value.key});
    }
  }
  if (released && going->empty()) {
    Log(ctx, ReleasedLog(type, id));
    d.SetId("");
    return {};
  }
  // What the membership owns before its writes: each value it means to
  // take off, which another membership's claim frees wherever this
  // destroy stops.
  ::freeipa::ValueOwnership ownership = NewOwnership(*shown);
  for (const auto& g : *going) {
    ownership.Owned({0, g.value});
    ownership.Removed({0, g.value}, ::freeipa::WriteEnd::kNotSent);
  }
  tf::Diagnostics diags = TakeOff(type, ctx, client, meta, id, kind, *shown, *going, names, going->empty(),
                                  type.texts.delete_error, {}, &ownership);
  if (!diags.has_error()) {
    d.SetId("");
    return diags;
  }
  // The object stays with what the membership still owns, so that the
  // destroy tried again, or the object kept, never takes off what was
  // removed for certain or given up to another membership.
  SettleOwnership(type, client, meta, id, kind, ownership);
  const ::freeipa::NameList& list = shown->lists.front();
  auto member_value = ValuesOf(client, d, id.member, list, shown->held.front()).Of(list, id.member, &shown->held.front());
  const auto recorded = RecordedValue(d, list);
  // The member stays this membership's only while every value it took off
  // still is: the state's name stands for every form the parent holds, and
  // the next destroy would take a form removed for certain or given up.
  // Otherwise what it still owns is listed as left over.
  const bool a_value_gone =
      std::any_of(going->begin(), going->end(), [&](const Going& g) { return !ownership.Keeps({0, g.value}); });
  Texts left;
  bool member_owned = false, name_left = false;
  for (size_t i = 0; i < going->size(); ++i) {
    const Going& g = (*going)[i];
    if (!ownership.Keeps({0, g.value})) continue;
    const bool of_member = (member_value.ok() && g.value == *member_value) || (recorded && g.value == *recorded);
    member_owned = member_owned || (of_member && !a_value_gone);
    if (!of_member || a_value_gone) {
      left.push_back(g.value.Describe(list));
      name_left = name_left || i < of_names;
    }
  }
  // The state keeps naming the member while a form of its names is left
  // over: the next apply settles that form from there.
  if (!released && !member_owned && !going->empty()) ReleaseMember(type, kind, d, /*keep_name=*/name_left);
  d.Set(kLeftoverFormsKey, left);
  return diags;
}

// After a removal that failed, under the hold of the member: where its
// reply was lost, one show says whether it took effect, and one it proves
// did not is sent once more unless another membership claims the member;
// a member another membership claims by now was given up, whether or not
// the removal was sent. Either way nothing of it is this membership's any
// more (MemberRecord).
void ReleaseIfGone(const MembershipType& type, const ::freeipa::Client& client, const std::any& meta,
                   const ::freeipa::MembershipIdParts& id, std::optional<size_t> kind, const std::string& member,
                   const ::freeipa::Status& removal, legacy::ResourceData& d) {
  if (!kind) return;
  const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
  auto key = KeysOf(client).Key(ipa_kind, member);
  if (!key.ok()) return;
  const ::freeipa::NameList list{ipa_kind, ""};
  const ::freeipa::ListedValue value{0, ::freeipa::NameValue::Member(ipa_kind, *key)};
  ::freeipa::ValueOwnership ownership({list});
  ownership.Owned(value);
  ownership.Removed(value, ::freeipa::WriteEndOf(removal));
  auto claims = ClaimsOf(meta);
  const auto claimed = [&](const ::freeipa::ListedValue& v) {
    return claims && claims->Claimed(type.type, id.parent, v.value.Claim(list));
  };
  if (ownership.ShowDue()) {
    auto after = (type.commands.show ? type.commands.show : type.commands.read)(client, id.parent, kind, member);
    if (after.ok() && after->held) {
      ownership.Shown({HeldOf(*after)});
    } else if (after.ok()) {
      // A find: present or not.
      ownership.Shown({::freeipa::HeldList{after->present ? Texts{*key} : Texts{}, {}}});
    }
    if (!ownership.ResendDue(claimed).empty()) {
      auto again = type.commands.remove(client, id.parent, kind, member);
      const bool gone = again.ok() || IsNotFound(again.status());
      ownership.Resent(value, gone ? ::freeipa::WriteEnd::kDone : ::freeipa::WriteEndOf(again.status()));
    }
  }
  ownership.GiveUpClaimed([&](const ::freeipa::ListedValue& v) {
    return ::freeipa::ClaimOf(claims.get(), type.type, id.parent, v.value.Claim(list)) == ::freeipa::ClaimOn::kStands;
  });
  if (!ownership.Keeps(value)) ReleaseMember(type, *kind, d);
}

}  // namespace

tf::Diagnostics Delete(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta) {
  const MembershipTexts& t = type.texts;
  Log(ctx, t.delete_log);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto id = IdOf(type, d, t.delete_parse_error, diags);
  if (!id) return diags;

  const std::optional<size_t> kind = KindOf(type, id->kind);
  const std::string_view ipa_kind = kind ? IpaKindOf(type.kinds[*kind]) : std::string_view();
  if (kind && type.commands.keeps_external) return DeleteFromRule(type, ctx, d, *client, meta, *id, *kind);
  // A destroy that failed left nothing of the member to this membership
  // (MemberRecord): whoever holds it since keeps it.
  if (MemberRecord::Of(d).released) {
    Log(ctx, ReleasedLog(type, *id));
    d.SetId("");
    return {};
  }

  // A member another membership of the parent added in this process stays
  // on the parent: it moved there. Asked first, so that a destroy stopped
  // in its lookup below leaves it all the same.
  auto keys = KeysOf(*client);
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  if (claims && kind) {
    auto key = keys.Key(ipa_kind, id->member);
    if (!key.ok()) return Failure(Prefixed(t.delete_error, key.status().ToString()));
    const std::string claim_key = std::string(ipa_kind) + ":" + *key;
    hold = claims->HoldMembers(type.type, id->parent, {claim_key});
    const ::freeipa::ClaimOn claim = ::freeipa::ClaimOf(claims.get(), type.type, id->parent, claim_key);
    // Claimed only by a membership that failed without recording it: left
    // on the parent, and still this membership's.
    if (claim == ::freeipa::ClaimOn::kStranded) {
      return Failure(Prefixed(t.delete_error, ::freeipa::StrandedValues(id->parent, {Named(type.kinds[*kind], id->member)})));
    }
    if (claim == ::freeipa::ClaimOn::kStands) {
      Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + id->member + " was added to " + id->parent +
                   " by another membership in this run: left on it");
      d.SetId("");
      return {};
    }
  }
  // A short host name that finds several hosts goes as the host the
  // parent holds under it: FreeIPA's remove would refuse the name.
  std::string member = id->member;
  if (kind) {
    auto name = RemovalName(type, *client, keys, id->parent, *kind, id->member);
    if (!name.ok() && IsNotFound(name.status())) {
      Log(ctx, t.delete_gone_log);
      d.SetId("");
      return {};
    }
    if (!name.ok()) return Failure(Prefixed(t.delete_error, name.status().ToString()));
    member = *name;
  }
  // A member FreeIPA reports as not there is where the delete wants it;
  // one the parent still lists after the removal is not.
  auto removed = type.commands.remove(*client, id->parent, kind, member);
  if (!removed.ok()) {
    if (!IsNotFound(removed.status())) {
      ReleaseIfGone(type, *client, meta, *id, kind, member, removed.status(), d);
      return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    }
    Log(ctx, t.delete_gone_log);
  } else if (kind && ::freeipa::StillListed(removed->failed, removed->parent, std::string(ipa_kind), member, {})) {
    return Failure(Prefixed(t.delete_error, StillOn(type.kinds[*kind], id->member, id->parent)));
  }
  d.SetId("");
  return {};
}

}  // namespace quillmoss::legacyipa::membership_detail
