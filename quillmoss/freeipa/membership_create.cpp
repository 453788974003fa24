// A membership's create: the member is claimed, shown, then added unless
// the parent holds it already.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/held_forms.h"
#include "freeipa/member_names.h"
#include "freeipa/refused_members.h"
#include "freeipa/server_answered.h"
#include "freeipa/value_claims.h"
#include "quillmoss/freeipa/config.h"
#include "quillmoss/freeipa/membership_detail.h"

namespace quillmoss::legacyipa::membership_detail {

namespace {

// The identifier names a member as FreeIPA stored it when it was added: a
// short host name as the full name of the host it found then, or as given
// where FreeIPA kept it as an external host. So a host enrolled later under
// that label or name changes nothing the membership reads or removes.
std::string IdMember(std::string_view ipa_kind, const std::string& member,
                     const std::optional<::freeipa::NameValue>& value) {
  if (!::freeipa::IsShortHostName(ipa_kind, member) || !value || value->external) return member;
  return value->key;
}

std::string Alternatives(const MembershipType& type) {
  std::string out;
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    out += (i == 0                       ? ""
            : i + 1 == type.kinds.size() ? " or "
                                         : ", ") +
           std::string("\"") + std::string(type.kinds[i].attribute) + "\"";
  }
  return out;
}

// Whether the parent holds what `member` stands for (`value`; none for a
// short host name several hosts share, which FreeIPA refuses).
::freeipa::Result<bool> HeldBefore(const MembershipType& type, const ::freeipa::Client& client,
                                   const std::string& parent, size_t kind, const std::string& member,
                                   const std::optional<::freeipa::NameValue>& value) {
  auto presence = type.commands.read(client, parent, kind, member);
  if (!presence.ok()) {
    if (!type.commands.read_is_find && IsNotFound(presence.status())) return false;
    return presence.status();
  }
  if (!presence->held) return presence->present;
  return value && HeldOf(*presence).Holds(ListOf(type, kind), *value);
}

// The membership is on the parent: its identifier, then what a read finds.
tf::Diagnostics Created(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                        const std::any& meta, const std::string& parent, size_t kind, const std::string& member,
                        const std::string& id_member) {
  const MemberKind& k = type.kinds[kind];
  d.SetId(::freeipa::ComposeMembershipID(parent, k.code, id_member));
  tf::Diagnostics diags = Read(type, ctx, d, meta);
  if (!diags.has_error() && d.Id().empty()) {
    return Failure(
        Prefixed(type.texts.create_error, Named(k, member) + " is not in \"" + parent + "\" after it was added"));
  }
  return diags;
}

}  // namespace

tf::Diagnostics Create(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta) {
  const MembershipTexts& t = type.texts;
  Log(ctx, t.create_log);
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  const std::string parent = d.Get("name").as_string();
  std::optional<size_t> kind;
  std::string member;
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    auto set = d.GetOkExists(type.kinds[i].attribute);
    if (!set.ok) continue;
    kind = i;
    member = set.value.as_string();
  }
  // FreeIPA would take the bare parent as a change of nothing.
  if (!kind) return Failure(Prefixed(t.create_error, "no member given: set " + Alternatives(type)));
  // Nor would it add a member without a name, and the identifier would not
  // read back.
  if (member.empty()) {
    // Named first: GCC 12 at -O3 takes a text prepended to a temporary
    // string for an overlapping copy (-Wrestrict).
    const std::string attribute(type.kinds[*kind].attribute);
    return Failure(Prefixed(t.create_error, "\"" + attribute + "\" is empty"));
  }

  // A name known only at apply is refused as the plan refuses a configured one.
  if (auto why = ::freeipa::MemberNameRefusal(IpaKindOf(type.kinds[*kind]), member); !why.empty()) {
    return Failure(Prefixed(t.create_error, why + "; nothing was sent"));
  }

  // What the member stands for, decided before anything is claimed: the
  // claim covers that value alone (a real group never claims the external
  // user of its name). A short host name that finds several hosts has
  // none: it is sent, and FreeIPA refuses it.
  const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
  auto values = ValuesOf(*client);
  std::optional<::freeipa::NameValue> value;
  if (auto decided = values.Of(ListOf(type, *kind), member); decided.ok()) {
    value = *decided;
  } else if (!::freeipa::FoundSeveralHosts(decided.status())) {
    return Failure(Prefixed(t.create_error, decided.status().ToString()));
  }
  // The name's spelling, where the parent keeps external values: a
  // membership of this apply giving the name up (a replacement's old
  // object) leaves its other forms, as the name stays configured. Never
  // withdrawn: the name is configured whatever becomes of the add.
  auto claims = ClaimsOf(meta);
  if (claims && type.commands.keeps_external) {
    claims->Claim(type.type, parent, {::freeipa::SpellingClaim(ListOf(type, *kind), member)});
  }
  // Claimed before it is sent, so that another membership of the parent
  // giving it up in this apply leaves it on the parent; settling until the
  // show below answers, so that a giver waits for it rather than leave the
  // member to a claim that a failed show withdraws.
  std::vector<std::string> claim;
  if (claims && value) {
    claim.push_back(value->Claim(ListOf(type, *kind)));
    claims->ClaimPending(type.type, parent, claim);
  }
  if (value && type.commands.keeps_external) SetRecordedValue(d, value->Claim(ListOf(type, *kind)));
  const std::string id_member = IdMember(ipa_kind, member, value);
  // Shown first: a member the parent holds already is the membership's
  // without an add. So an add whose answer is lost is one of a member that
  // was absent, and the next apply's destroy of its tainted state never
  // takes off a member that was there before (an administrator's), which
  // the create would then add back.
  auto before = HeldBefore(type, *client, parent, *kind, member, value);
  if (!before.ok()) {
    if (claims) claims->Unclaim(type.type, parent, claim);
    return Failure(Prefixed(t.create_error, before.status().ToString()));
  }
  // The claim stands; a member found held binds this membership whatever
  // follows.
  if (claims) claims->Confirm(type.type, parent, claim);
  if (*before) {
    Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + member + " is on " + parent + " already");
    return Created(type, ctx, d, meta, parent, *kind, member, id_member);
  }
  auto added = type.commands.add(*client, parent, kind, member);
  if (!added.ok()) {
    // FreeIPA answered, or the request never went out: nothing went in.
    // Without an answer one show says whether it did: the object is kept
    // tainted where it did, or may have (the show failed too).
    bool may_be_in = ::freeipa::MayHaveRun(added.status());
    if (may_be_in) {
      auto after = HeldBefore(type, *client, parent, *kind, member, value);
      may_be_in = !after.ok() || *after;
    }
    if (claims && !may_be_in) claims->Unclaim(type.type, parent, claim);
    if (may_be_in) d.SetId(::freeipa::ComposeMembershipID(parent, type.kinds[*kind].code, id_member));
    return Failure(Prefixed(t.create_error, added.status().ToString()));
  }
  for (const auto& refused : ::freeipa::RefusedMembers(added->failed, added->parent)) {
    diags.append(Failure(Prefixed(t.create_error, refused.Kind + " \"" + refused.Name + "\": " + refused.Reason)));
  }
  if (diags.has_error()) {
    if (claims) claims->Unclaim(type.type, parent, claim);
    return diags;
  }
  return Created(type, ctx, d, meta, parent, *kind, member, id_member);
}

}  // namespace quillmoss::legacyipa::membership_detail
