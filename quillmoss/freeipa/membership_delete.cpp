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
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

void LeftOn(const MembershipType& type, const legacy::Context& ctx, const ::freeipa::MembershipIdParts& id) {
  Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + id.member + " was added to " + id.parent +
               " by another membership in this run: left on it");
}

// The delete of a member of a parent that keeps external values: the name
// goes in every form the parent holds it, whatever form the identifier
// has: the members it stands for (for a short host name, the host FreeIPA
// finds for it now) and its external value as stored. The state's spelling
// of the member counts as well as the identifier's (a short name for the
// host the identifier names in full). Each form another membership claimed
// in this run stays. The check after looks at every form.
tf::Diagnostics DeleteFromRule(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                               const ::freeipa::Client& client, const std::any& meta,
                               const ::freeipa::MembershipIdParts& id, size_t kind) {
  const MembershipTexts& t = type.texts;
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]), attribute = ExternalAttributeOf(type, kind);
  auto shown = type.commands.read(client, id.parent, kind, id.member);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure(Prefixed(t.delete_error, shown.status().ToString()));
    Log(ctx, t.delete_gone_log);
    d.SetId("");
    return {};
  }
  std::vector<std::string> names{id.member};
  const std::string spelt = d.Get(std::string(type.kinds[kind].attribute)).as_string();
  if (!spelt.empty() && !::freeipa::SameMemberName(ipa_kind, spelt, id.member)) names.push_back(spelt);
  auto keys = KeysOf(client);
  std::set<std::string> member_keys;
  for (const auto& name : names) {
    auto settled = RemovalName(type, client, keys, id.parent, kind, name, &*shown);
    if (!settled.ok()) return Failure(Prefixed(t.delete_error, settled.status().ToString()));
    auto key = keys.Key(ipa_kind, name);
    if (!key.ok()) return Failure(Prefixed(t.delete_error, key.status().ToString()));
    member_keys.insert(*key);
  }
  // The members the names stand for, and each name's external value.
  struct Forms {
    Texts members, external;
  };
  auto forms_in = [&](const MemberPresence& p) {
    Forms out;
    for (const auto& name : names) {
      auto held = ::freeipa::HeldFormsOf(ipa_kind, name, member_keys, p.held.value_or(Texts{}), p.external);
      if (&name == &names.front()) out.members = std::move(held.members);  // alike for every name
      if (held.external) out.external.push_back(*held.external);
    }
    return out;
  };
  const Forms forms = forms_in(*shown);

  // Each form is claimed and held by what stores it: a member by its kind,
  // an external value by its attribute, which users and groups share.
  auto claims = ClaimsOf(meta);
  std::vector<std::string> member_claims, external_claims;
  for (const auto& key : member_keys) member_claims.push_back(::freeipa::MemberClaimKey(ipa_kind, key));
  for (const auto& name : names) {
    if (!attribute.empty()) external_claims.push_back(::freeipa::ExternalClaimKey(attribute, ipa_kind, name));
  }
  ::freeipa::MemberClaims::MembersHold hold;
  if (claims) {
    std::vector<std::string> held_keys = member_claims;
    held_keys.insert(held_keys.end(), external_claims.begin(), external_claims.end());
    hold = claims->HoldMembers(type.type, id.parent, held_keys);
  }
  auto any_claimed = [&](const std::vector<std::string>& keys) {
    return claims && std::any_of(keys.begin(), keys.end(),
                                 [&](const std::string& k) { return claims->Claimed(type.type, id.parent, k); });
  };
  const bool delattr = static_cast<bool>(type.commands.remove_external_hosts);
  const bool members_go = !any_claimed(member_claims);
  // Only a remove reaches an external user or group, and it leaves the
  // value while a member of the name stays.
  const bool external_goes = !any_claimed(external_claims) && (delattr || members_go);
  if (!members_go || !external_goes) LeftOn(type, ctx, id);

  auto remove = [&](const std::string& name) -> std::optional<tf::Diagnostics> {
    auto removed = type.commands.remove(client, id.parent, kind, name);
    if (!removed.ok() && !IsNotFound(removed.status())) {
      return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    }
    return std::nullopt;
  };
  // The members first; a name the parent holds in no form is sent too, and
  // FreeIPA says so.
  const bool members_sent = members_go && !forms.members.empty();
  if (members_sent) {
    for (const auto& member : forms.members) {
      if (auto failed = remove(member)) return *failed;
    }
  } else if (forms.members.empty() && forms.external.empty() && members_go && external_goes) {
    if (auto failed = remove(id.member)) return *failed;
  }
  // Then the external values as stored: FreeIPA takes one off for a name
  // that is no member. An external host goes by delattr, since the remove
  // would look its short name up as the host enrolled since.
  if (external_goes && !forms.external.empty()) {
    if (delattr) {
      auto still = type.commands.remove_external_hosts(client, id.parent, forms.external);
      if (!still.ok()) return Failure(Prefixed(t.delete_error, still.status().ToString()));
    } else {
      for (const auto& value : forms.external) {
        if (auto failed = remove(value)) return *failed;
      }
    }
  }
  auto after = type.commands.read(client, id.parent, kind, id.member);
  if (!after.ok()) {
    if (!IsNotFound(after.status())) return Failure(Prefixed(t.delete_error, after.status().ToString()));
  } else {
    const Forms left = forms_in(*after);
    if ((members_go && !left.members.empty()) || (external_goes && !left.external.empty())) {
      return Failure(Prefixed(t.delete_error, StillOn(type.kinds[kind], id.member, id.parent)));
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
