// A membership changed in place: a member respelled as the same object, or
// what a refresh found left to settle. The member's value is put on the
// parent where it is missing, and what this membership stored for it
// before, the forms of a spelling that leaves and what was left of a name
// that left go; an administrator's value beside the member stays.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/member_names.h"
#include "freeipa/refused_members.h"
#include "freeipa/value_claims.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

std::vector<::freeipa::NameValue> LeftoverValues(const Texts& texts, const ::freeipa::NameList& list,
                                                 const ::freeipa::HeldList& held) {
  std::vector<::freeipa::NameValue> out;
  for (const auto& text : texts) {
    auto value = ::freeipa::NameValue::FromDescribed(list, text);
    if (value && held.Holds(list, *value) && std::find(out.begin(), out.end(), *value) == out.end()) {
      out.push_back(*value);
    }
  }
  return out;
}

tf::Diagnostics ChangeInPlace(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                              const std::any& meta) {
  // The type has no update of its own: its texts name none.
  const std::string error = "Error updating " + std::string(type.type);
  auto parsed = ParseMembershipId(type, d.Id());
  if (!parsed.ok()) return Failure(Prefixed(error, parsed.status().ToString()));
  const std::optional<size_t> kind = KindOf(type, parsed->kind);
  if (!kind || !type.commands.keeps_external) return {};
  const std::string attribute(type.kinds[*kind].attribute);
  const auto [prior_value, planned_value] = d.GetChange(attribute);
  const std::string prior = prior_value.as_string(), planned = planned_value.as_string();
  const bool respelled = !prior.empty() && !::freeipa::SameIgnoringCase(prior, planned);
  const Texts left = d.GetChange(kLeftoverFormsKey).first.as_list();
  if (!respelled && left.empty()) return {};
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  auto shown = ShowHeld(type, *client, *parsed, *kind);
  if (!shown.ok()) return Failure(Prefixed(error, shown.status().ToString()));
  const ::freeipa::NameList list = ListOf(type, *kind);
  const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
  const std::string& member = parsed->member;

  // What the member stands for, claimed with its spellings whether it is
  // held or added: another membership giving it up in this apply leaves it.
  auto values = ValuesOf(*client, d, member, list, shown->held.front());
  auto value = values.Of(list, member, &shown->held.front());
  if (!value.ok()) return Failure(Prefixed(error, value.status().ToString()));
  const std::vector<std::string> own{value->Claim(list), ::freeipa::SpellingClaim(list, member),
                                     ::freeipa::SpellingClaim(list, planned)};
  // Settling until the show after it answers: a giver waits for it rather
  // than leave the member to a claim that a failed show withdraws.
  auto claims = ClaimsOf(meta);
  if (claims) claims->ClaimPending(type.type, parsed->parent, own);
  // A value found held may have been taken off between the show and the
  // claim (another membership's destroy, after a failed one left this
  // member no longer this membership's): what the parent holds now decides
  // the add.
  if (claims && shown->held.front().Holds(list, *value)) {
    shown = ShowHeld(type, *client, *parsed, *kind);
    if (!shown.ok()) {
      claims->Unclaim(type.type, parsed->parent, own);
      return Failure(Prefixed(error, shown.status().ToString()));
    }
  }
  if (claims) claims->Confirm(type.type, parsed->parent, own);
  const ::freeipa::HeldList& held = shown->held.front();
  const auto recorded = RecordedValue(d, list);
  // What the membership owns before its writes: its record and what a
  // refresh left in sight, where held, and each value it takes off.
  ::freeipa::ValueOwnership ownership = NewOwnership(*shown);
  if (recorded && held.Holds(list, *recorded)) ownership.Owned({0, *recorded});
  for (const auto& v : LeftoverValues(left, list, held)) ownership.Owned({0, v});
  // The member's value binds the membership where the parent holds it.
  ownership.Claimed({0, *value}, held.Holds(list, *value), {own.begin() + 1, own.end()});
  // A stale value the membership stored for its member, which no request
  // reaches while the member stays: it stays recorded, without an error.
  const std::optional<::freeipa::NameValue> stale =
      recorded && *recorded != *value ? recorded : std::optional<::freeipa::NameValue>();
  auto settled = [&](const std::vector<Going>& going, tf::Diagnostics out) {
    // Unsettled, what is still the membership's to take off stays in
    // sight, and its record says what it still owns.
    if (!out.has_error()) return out;
    SettleOwnership(type, *client, meta, *parsed, *kind, ownership);
    Texts still;
    auto keep = [&](const ::freeipa::NameValue& v) {
      const std::string text = v.Describe(list);
      if (ownership.Keeps({0, v}) && std::find(still.begin(), still.end(), text) == still.end()) still.push_back(text);
    };
    for (const auto& v : LeftoverValues(left, list, held)) keep(v);
    for (const auto& g : going) keep(g.value);
    d.Set(kLeftoverFormsKey, still);
    if (recorded && !ownership.Keeps({0, *recorded})) SetRecordedValue(d, "");
    return out;
  };
  // What goes: the forms of a spelling that leaves, what this membership
  // stored that the member no longer stands for, and what a refresh found
  // left that is no form of the member's names (an administrator's value
  // beside the member stays).
  std::vector<Going> going;
  if (respelled) {
    auto forms = FormsToTakeOff(d, *client, *parsed, ipa_kind, *shown, {prior}, *value);
    if (!forms.ok()) return Failure(Prefixed(error, forms.status().ToString()));
    going = *forms;
  }
  auto add = [&](const ::freeipa::NameValue& v, std::optional<std::string> spelling) {
    if (v == *value || std::any_of(going.begin(), going.end(), [&](const Going& g) { return g.value == v; })) return;
    going.push_back({v, std::move(spelling)});
  };
  if (recorded && held.Holds(list, *recorded)) add(*recorded, std::nullopt);
  std::vector<::freeipa::NameValue> own_forms;
  for (const auto& name : {member, planned}) {
    auto forms = values.FormsHeld(list, name, held);
    if (!forms.ok()) return Failure(Prefixed(error, forms.status().ToString()));
    own_forms.insert(own_forms.end(), forms->begin(), forms->end());
  }
  for (const auto& v : LeftoverValues(left, list, held)) {
    if (std::find(own_forms.begin(), own_forms.end(), v) == own_forms.end()) add(v, v.key);
  }
  const std::vector<std::string> spellings = respelled ? std::vector<std::string>{prior} : std::vector<std::string>{};
  // Taken off before the member goes on: a remove by the name reaches an
  // external value only while the parent holds no member of that name.
  for (const auto& g : going) {
    ownership.Owned({0, g.value});
    ownership.Removed({0, g.value}, ::freeipa::WriteEnd::kNotSent);
  }
  diags = TakeOff(type, ctx, *client, meta, *parsed, *kind, *shown, going, spellings, false, error, own, &ownership,
                  stale);
  if (diags.has_error()) return settled(going, diags);
  if (!held.Holds(list, *value)) {
    auto added = type.commands.add(*client, parsed->parent, kind, value->external ? planned : value->key);
    ownership.Added({0, *value}, ::freeipa::WriteEndOf(added.status()));
    if (!added.ok()) return settled(going, Failure(Prefixed(error, added.status().ToString())));
    for (const auto& refused : ::freeipa::RefusedMembers(added->failed, added->parent)) {
      diags.append(Failure(Prefixed(error, refused.Kind + " \"" + refused.Name + "\": " + refused.Reason)));
    }
    if (diags.has_error()) {
      ownership.Added({0, *value}, ::freeipa::WriteEnd::kRefused);
      return settled(going, diags);
    }
  }
  // The stale value stays recorded while no request reaches it.
  if (!stale || !ownership.Keeps({0, *stale})) SetRecordedValue(d, value->Claim(list));
  return {};
}

}  // namespace quillmoss::legacyipa::membership_detail
