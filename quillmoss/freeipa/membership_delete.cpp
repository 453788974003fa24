// A membership's delete; from a parent that keeps external values, in
// every form the parent holds the name. And a member respelled as the same
// object: the spelling that leaves takes off its other forms.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <set>

#include "freeipa/held_forms.h"
#include "freeipa/member_names.h"
#include "freeipa/server_answered.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_removal.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

void LeftOn(const MembershipType& type, const legacy::Context& ctx, const ::freeipa::MembershipIdParts& id) {
  Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + id.member + " was added to " + id.parent +
               " by another membership in this run: left on it");
}

// What a parent that keeps external values shows for a member's names.
struct HeldForms {
  std::vector<size_t> kinds;  // the member's kind first
  std::vector<::freeipa::NameList> lists;
  std::vector<::freeipa::HeldList> held;
};

// Every kind that shares the member's attribute of external values, as
// the parent holds it: a value goes by a remove under one that holds no
// member of its name. Not found when the parent is gone.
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

// Takes off every value the parent shows for `names`
// (freeipa::NameValues::FormsHeld) but `keep`: the member a name stands
// for, the host the identifier says FreeIPA stored, and its external value
// as stored. The state's spelling counts as well as the identifier's (a
// short name for the host the identifier names in full). Each value
// another membership claimed in this run stays. The check after looks at
// every value.
tf::Diagnostics TakeOffForms(const MembershipType& type, const legacy::Context& ctx, const legacy::ResourceData& d,
                             const ::freeipa::Client& client, const std::any& meta,
                             const ::freeipa::MembershipIdParts& id, size_t kind, const HeldForms& shown,
                             const std::vector<std::string>& names, const std::optional<::freeipa::NameValue>& keep,
                             std::string_view error) {
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  const std::vector<size_t>& kinds = shown.kinds;
  const std::vector<::freeipa::NameList>& lists = shown.lists;
  const std::vector<::freeipa::HeldList>& held = shown.held;

  // The identifier names the member as stored; a full name beside a short
  // name of the state, the host the short name found.
  auto values = ValuesOf(client, d, id.member, lists.front(), held.front());
  for (const auto& name : names) {
    if (::freeipa::IsShortHostName(ipa_kind, name) && !::freeipa::IsShortHostName(ipa_kind, id.member)) {
      values.hosts().Remember(name, id.member);
    }
  }
  std::vector<::freeipa::NameValue> forms;
  for (const auto& name : names) {
    auto held_forms = values.FormsHeld(lists.front(), name, held.front());
    if (!held_forms.ok()) return Failure(Prefixed(error, held_forms.status().ToString()));
    for (const auto& form : *held_forms) {
      if (form != keep && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }

  // A name the parent holds in no value is sent as it is, and FreeIPA
  // answers for it; that remove reaches the member of its name and its
  // external value, either of which another membership may add meanwhile.
  std::vector<::freeipa::NameValue> unheld;
  if (forms.empty() && !keep) {
    unheld.push_back(::freeipa::NameValue::Member(ipa_kind, id.member));
    if (!lists.front().external_attribute.empty()) unheld.push_back(::freeipa::NameValue::External(ipa_kind, id.member));
  }

  // Each value is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  std::vector<::freeipa::ListedValue> going;
  if (claims) {
    // So are the members a remove reaching an external value names: another
    // membership adding one meanwhile would lose it to that remove.
    std::vector<std::string> keys;
    for (const auto& form : forms) {
      keys.push_back(form.Claim(lists.front()));
      const auto text = held.front().TextOf(lists.front(), form);
      if (!form.external || !text) continue;
      for (const auto& m : ::freeipa::MembersNamedLike(lists, 0, *text)) keys.push_back(m.value.Claim(lists[m.list]));
    }
    for (const auto& value : unheld) keys.push_back(value.Claim(lists.front()));
    hold = claims->HoldMembers(type.type, id.parent, keys);
  }
  const bool unheld_claimed = std::any_of(unheld.begin(), unheld.end(), [&](const ::freeipa::NameValue& value) {
    return claims && claims->Claimed(type.type, id.parent, value.Claim(lists.front()));
  });
  bool left = unheld_claimed;
  for (const auto& form : forms) {
    if (claims && claims->Claimed(type.type, id.parent, form.Claim(lists.front()))) {
      left = true;
      continue;
    }
    going.push_back({0, form});
  }
  if (left) LeftOn(type, ctx, id);

  // Members first, then external values, each by what reaches it as
  // stored.
  const bool delattr = static_cast<bool>(type.commands.remove_external_hosts);
  const ::freeipa::ValueRemovalPlan plan =
      ::freeipa::PlanValueRemoval(lists, held, going, delattr, [&](size_t j, const ::freeipa::NameValue& member) {
        return claims && claims->Claimed(type.type, id.parent, member.Claim(lists[j]));
      });
  auto remove = [&](size_t j, const std::string& name) -> std::optional<tf::Diagnostics> {
    auto removed = type.commands.remove(client, id.parent, kinds[j], name);
    if (!removed.ok() && !IsNotFound(removed.status())) {
      return Failure(Prefixed(error, removed.status().ToString()));
    }
    return std::nullopt;
  };
  if (!unheld.empty() && !unheld_claimed) {
    if (auto failed = remove(0, id.member)) return *failed;
  }
  for (const auto* calls : {&plan.first, &plan.second}) {
    for (size_t j = 0; j < calls->size(); ++j) {
      for (const auto& text : (*calls)[j]) {
        if (auto failed = remove(j, text)) return *failed;
      }
    }
  }
  if (delattr && !plan.external_hosts.front().empty()) {
    auto still = type.commands.remove_external_hosts(client, id.parent, plan.external_hosts.front());
    if (!still.ok()) return Failure(Prefixed(error, still.status().ToString()));
  }
  for (size_t j = 0; j < lists.size() && type.commands.remove_external_values; ++j) {
    if (plan.external_delattr[j].empty()) continue;
    auto still =
        type.commands.remove_external_values(client, id.parent, lists[j].external_attribute, plan.external_delattr[j]);
    if (!still.ok()) return Failure(Prefixed(error, still.status().ToString()));
  }
  if (!going.empty()) {
    auto after = type.commands.read(client, id.parent, kind, id.member);
    if (!after.ok()) {
      if (!IsNotFound(after.status())) return Failure(Prefixed(error, after.status().ToString()));
    } else {
      const ::freeipa::HeldList now = HeldOf(*after);
      const bool stays = std::any_of(going.begin(), going.end(),
                                     [&](const ::freeipa::ListedValue& v) { return now.Holds(lists.front(), v.value); });
      if (stays) return Failure(Prefixed(error, StillOn(type.kinds[kind], id.member, id.parent)));
    }
  }
  return {};
}

// The delete of a member of a parent that keeps external values: every
// value the parent shows for the name goes (TakeOffForms).
tf::Diagnostics DeleteFromRule(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                               const ::freeipa::Client& client, const std::any& meta,
                               const ::freeipa::MembershipIdParts& id, size_t kind) {
  auto shown = ShowHeld(type, client, id, kind);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure(Prefixed(type.texts.delete_error, shown.status().ToString()));
    Log(ctx, type.texts.delete_gone_log);
    d.SetId("");
    return {};
  }
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  const std::string spelt = d.Get(std::string(type.kinds[kind].attribute)).as_string();
  std::vector<std::string> names{id.member};
  if (!spelt.empty() && !::freeipa::SameMemberName(ipa_kind, spelt, id.member)) names.push_back(spelt);
  tf::Diagnostics diags =
      TakeOffForms(type, ctx, d, client, meta, id, kind, *shown, names, std::nullopt, type.texts.delete_error);
  if (!diags.has_error()) d.SetId("");
  return diags;
}

}  // namespace

tf::Diagnostics Respell(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta) {
  // The type has no update of its own: its texts name none.
  const std::string error = "Error updating " + std::string(type.type);
  auto parsed = ParseMembershipId(type, d.Id());
  if (!parsed.ok()) return Failure(Prefixed(error, parsed.status().ToString()));
  const std::optional<size_t> kind = KindOf(type, parsed->kind);
  if (!kind || !type.commands.keeps_external) return {};
  // A host respelled short for full or back stays the member the
  // identifier names; the spelling that leaves takes off what the parent
  // holds for it besides that member (an external host of that spelling).
  const std::string attribute(type.kinds[*kind].attribute);
  const auto [prior_value, planned_value] = d.GetChange(attribute);
  const std::string prior = prior_value.as_string(), planned = planned_value.as_string();
  if (prior.empty() || ::freeipa::SameIgnoringCase(prior, planned)) return {};
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto shown = ShowHeld(type, *client, *parsed, *kind);
  if (!shown.ok()) return Failure(Prefixed(error, shown.status().ToString()));
  const auto member = ::freeipa::NameValue::Member(IpaKindOf(type.kinds[*kind]), parsed->member);
  return TakeOffForms(type, ctx, d, *client, meta, *parsed, *kind, *shown, {prior}, member, error);
}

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

  // A short host name that finds several hosts goes as the host the
  // parent holds under it: FreeIPA's remove would refuse the name.
  auto keys = KeysOf(*client);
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
  // A member another membership of the parent added in this process stays
  // on the parent: it moved there.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  if (claims && kind) {
    auto key = keys.Key(ipa_kind, id->member);
    if (!key.ok()) return Failure(Prefixed(t.delete_error, key.status().ToString()));
    const std::string claim_key = std::string(ipa_kind) + ":" + *key;
    hold = claims->HoldMembers(type.type, id->parent, {claim_key});
    if (claims->Claimed(type.type, id->parent, claim_key)) {
      LeftOn(type, ctx, *id);
      d.SetId("");
      return {};
    }
  }
  // A member FreeIPA reports as not there is where the delete wants it;
  // one the parent still lists after the removal is not.
  auto removed = type.commands.remove(*client, id->parent, kind, member);
  if (!removed.ok()) {
    if (!IsNotFound(removed.status())) return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    Log(ctx, t.delete_gone_log);
  } else if (kind && ::freeipa::StillListed(removed->failed, removed->parent, std::string(ipa_kind), member, {})) {
    return Failure(Prefixed(t.delete_error, StillOn(type.kinds[*kind], id->member, id->parent)));
  }
  d.SetId("");
  return {};
}

}  // namespace quillmoss::legacyipa::membership_detail
