// A membership's delete; from a parent that keeps external values, in
// every form the parent holds the name.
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

// The delete of a member of a parent that keeps external values: every
// value the parent shows for the name goes (freeipa::NameValues::FormsHeld):
// the member it stands for, the host the identifier says FreeIPA stored,
// and its external value as stored. The state's spelling of the member
// counts as well as the identifier's (a short name for the host the
// identifier names in full). Each value another membership claimed in this
// run stays. The check after looks at every value.
tf::Diagnostics DeleteFromRule(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                               const ::freeipa::Client& client, const std::any& meta,
                               const ::freeipa::MembershipIdParts& id, size_t kind) {
  const MembershipTexts& t = type.texts;
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  auto shown = type.commands.read(client, id.parent, kind, id.member);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure(Prefixed(t.delete_error, shown.status().ToString()));
    Log(ctx, t.delete_gone_log);
    d.SetId("");
    return {};
  }
  // Every kind that shares the member's attribute of external values: a
  // value goes by a remove under one that holds no member of its name.
  std::vector<size_t> kinds{kind};
  for (size_t j = 0; j < type.kinds.size(); ++j) {
    if (j != kind && !ExternalAttributeOf(type, j).empty() &&
        ExternalAttributeOf(type, j) == ExternalAttributeOf(type, kind)) {
      kinds.push_back(j);
    }
  }
  std::vector<::freeipa::NameList> lists;
  std::vector<::freeipa::HeldList> held;
  for (size_t j : kinds) {
    lists.push_back(ListOf(type, j));
    if (j == kind) {
      held.push_back(HeldOf(*shown));
      continue;
    }
    auto other = type.commands.read(client, id.parent, j, id.member);
    if (!other.ok()) return Failure(Prefixed(t.delete_error, other.status().ToString()));
    held.push_back(HeldOf(*other));
  }

  auto values = ValuesOf(client);
  // The identifier names the member as stored: a short host name there,
  // the external host kept as given where the parent holds one; a full
  // name beside a short attribute, the host the short name found.
  const std::string spelt = d.Get(std::string(type.kinds[kind].attribute)).as_string();
  if (!d.Imported() && ::freeipa::IsShortHostName(ipa_kind, id.member) &&
      held.front().Holds(lists.front(), ::freeipa::NameValue::External(ipa_kind, id.member))) {
    values.hosts().Remember(id.member, id.member);
  }
  if (::freeipa::IsShortHostName(ipa_kind, spelt) && !::freeipa::IsShortHostName(ipa_kind, id.member)) {
    values.hosts().Remember(spelt, id.member);
  }
  std::vector<std::string> names{id.member};
  if (!spelt.empty() && !::freeipa::SameMemberName(ipa_kind, spelt, id.member)) names.push_back(spelt);
  std::vector<::freeipa::NameValue> forms;
  for (const auto& name : names) {
    auto held_forms = values.FormsHeld(lists.front(), name, held.front());
    if (!held_forms.ok()) return Failure(Prefixed(t.delete_error, held_forms.status().ToString()));
    for (const auto& form : *held_forms) {
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }

  // Each value is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  std::vector<::freeipa::ListedValue> going;
  if (claims) {
    std::vector<std::string> keys;
    for (const auto& form : forms) keys.push_back(form.Claim(lists.front()));
    hold = claims->HoldMembers(type.type, id.parent, keys);
  }
  bool left = false;
  for (const auto& form : forms) {
    if (claims && claims->Claimed(type.type, id.parent, form.Claim(lists.front()))) {
      left = true;
      continue;
    }
    going.push_back({0, form});
  }
  if (left) LeftOn(type, ctx, id);

  // Members first, then external values, each by what reaches it as
  // stored. A name the parent holds in no value is sent as it is, and
  // FreeIPA answers for it.
  const bool delattr = static_cast<bool>(type.commands.remove_external_hosts);
  const ::freeipa::ValueRemovalPlan plan = ::freeipa::PlanValueRemoval(lists, held, going, delattr);
  auto remove = [&](size_t j, const std::string& name) -> std::optional<tf::Diagnostics> {
    auto removed = type.commands.remove(client, id.parent, kinds[j], name);
    if (!removed.ok() && !IsNotFound(removed.status())) {
      return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    }
    return std::nullopt;
  };
  if (forms.empty()) {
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
    if (!still.ok()) return Failure(Prefixed(t.delete_error, still.status().ToString()));
  }
  if (!going.empty()) {
    auto after = type.commands.read(client, id.parent, kind, id.member);
    if (!after.ok()) {
      if (!IsNotFound(after.status())) return Failure(Prefixed(t.delete_error, after.status().ToString()));
    } else {
      const ::freeipa::HeldList now = HeldOf(*after);
      const bool stays = std::any_of(going.begin(), going.end(),
                                     [&](const ::freeipa::ListedValue& v) { return now.Holds(lists.front(), v.value); });
      if (stays) return Failure(Prefixed(t.delete_error, StillOn(type.kinds[kind], id.member, id.parent)));
    }
  }
  d.SetId("");
  return {};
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
