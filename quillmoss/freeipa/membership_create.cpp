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
std::string IdMember(std::string_view ipa_kind, const std::string& member, const std::string& key) {
  if (!::freeipa::IsShortHostName(ipa_kind, member)) return member;
  return key;
}

// The claim of the member `key` and, where the parent keeps external values
// of the kind (`attribute`), of the external value of `member`, which the
// parent may hold instead or beside.
std::vector<std::string> ClaimKeys(std::string_view ipa_kind, const std::string& member, const std::string& key,
                                   std::string_view attribute) {
  std::vector<std::string> out{::freeipa::MemberClaimKey(ipa_kind, key)};
  if (!attribute.empty()) out.push_back(::freeipa::ExternalClaimKey(attribute, ipa_kind, member));
  return out;
}

// A create keeps only the claims of what its identifier names: one that
// names the host a short name found does not name the short name's external
// value, which another membership giving it up then takes off.
void KeepClaimsOfId(const std::shared_ptr<::freeipa::MemberClaims>& claims, const MembershipType& type,
                    const std::string& parent, size_t kind, const std::string& member, const std::string& id_member) {
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]), attribute = ExternalAttributeOf(type, kind);
  if (!claims || attribute.empty()) return;
  if (::freeipa::MemberNameKey(ipa_kind, id_member) == ::freeipa::MemberNameKey(ipa_kind, member)) return;
  claims->Unclaim(type.type, parent, {::freeipa::ExternalClaimKey(attribute, ipa_kind, member)});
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

// Whether the parent holds `member`: where the parent keeps external
// values, as one of exactly that name, or as the member `key` it finds now.
enum class Held { kNo, kAsMember, kAsExternal };

::freeipa::Result<Held> HeldBefore(const MembershipType& type, const ::freeipa::Client& client,
                                   const std::string& parent, size_t kind, const std::string& member,
                                   const std::string& key) {
  auto presence = type.commands.read(client, parent, kind, member);
  if (!presence.ok()) {
    if (!type.commands.read_is_find && IsNotFound(presence.status())) return Held::kNo;
    return presence.status();
  }
  if (!presence->held) return presence->present ? Held::kAsMember : Held::kNo;
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  auto holds = [&](const Texts& texts, const std::string& k) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& h) { return ::freeipa::MemberNameKey(ipa_kind, h) == k; });
  };
  // An external value of the name comes first: an identifier naming the
  // name stands for it and for the member the name finds alike.
  const std::string named = ::freeipa::MemberNameKey(ipa_kind, member);
  if (holds(presence->external, named)) return Held::kAsExternal;
  if (holds(*presence->held, key)) return Held::kAsMember;
  return holds(*presence->held, named) ? Held::kAsMember : Held::kNo;
}

// The membership is on the parent: its identifier, then what a read finds.
tf::Diagnostics Created(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                        const std::any& meta, const std::string& parent, size_t kind, const std::string& member,
                        const std::string& key) {
  const MemberKind& k = type.kinds[kind];
  d.SetId(::freeipa::ComposeMembershipID(parent, k.code, IdMember(IpaKindOf(k), member, key)));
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

  // Claimed before it is sent, so that another membership of the parent
  // giving it up in this apply leaves it on the parent.
  const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
  auto key = MemberKey(*client, ipa_kind, member);
  if (!key.ok()) return Failure(Prefixed(t.create_error, key.status().ToString()));
  auto claims = ClaimsOf(meta);
  std::vector<std::string> claim;
  if (claims) {
    claim = ClaimKeys(ipa_kind, member, *key, ExternalAttributeOf(type, *kind));
    claims->Claim(type.type, parent, claim);
  }
  // Shown first: a member the parent holds already is the membership's
  // without an add. So an add whose answer is lost is one of a member that
  // was absent, and the next apply's destroy of its tainted state never
  // takes off a member that was there before (an administrator's), which
  // the create would then add back.
  auto before = HeldBefore(type, *client, parent, *kind, member, *key);
  if (!before.ok()) {
    if (claims) claims->Unclaim(type.type, parent, claim);
    return Failure(Prefixed(t.create_error, before.status().ToString()));
  }
  if (*before != Held::kNo) {
    Log(ctx, "[DEBUG] " + std::string(type.type) + " member " + member + " is on " + parent + " already");
    // An external value of the name is what the identifier names.
    const std::string& named = *before == Held::kAsExternal ? member : *key;
    KeepClaimsOfId(claims, type, parent, *kind, member, IdMember(ipa_kind, member, named));
    return Created(type, ctx, d, meta, parent, *kind, member, named);
  }
  auto added = type.commands.add(*client, parent, kind, member);
  if (!added.ok()) {
    // FreeIPA answered, or the request never went out: nothing went in.
    // Without an answer it may have, and the object is kept tainted.
    if (claims && !::freeipa::AddMayHaveRun(added.status())) claims->Unclaim(type.type, parent, claim);
    if (::freeipa::MayHaveRun(added.status())) {
      KeepClaimsOfId(claims, type, parent, *kind, member, IdMember(ipa_kind, member, *key));
      d.SetId(::freeipa::ComposeMembershipID(parent, type.kinds[*kind].code, IdMember(ipa_kind, member, *key)));
    }
    return Failure(Prefixed(t.create_error, added.status().ToString()));
  }
  for (const auto& refused : ::freeipa::RefusedMembers(added->failed, added->parent)) {
    diags.append(Failure(Prefixed(t.create_error, refused.Kind + " \"" + refused.Name + "\": " + refused.Reason)));
  }
  if (diags.has_error()) {
    if (claims) claims->Unclaim(type.type, parent, claim);
    return diags;
  }

  KeepClaimsOfId(claims, type, parent, *kind, member, IdMember(ipa_kind, member, *key));
  return Created(type, ctx, d, meta, parent, *kind, member, *key);
}

}  // namespace quillmoss::legacyipa::membership_detail
