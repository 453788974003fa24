#include "quillmoss/freeipa/membership.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "freeipa/held_forms.h"
#include "freeipa/member_keys.h"
#include "freeipa/member_names.h"
#include "freeipa/value_claims.h"
#include "freeipa/membership_id.h"
#include "freeipa/server_answered.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/config.h"

namespace quillmoss::legacyipa {

namespace {

using TypePtr = std::shared_ptr<const MembershipType>;

void Log(const legacy::Context& ctx, std::string_view line) {
  if (!line.empty()) ctx.log.Print(std::string(line));
}

std::string Prefixed(std::string_view prefix, const std::string& cause) { return std::string(prefix) + ": " + cause; }

// The member kind FreeIPA reports and compares the attribute's names as.
std::string_view IpaKindOf(const MemberKind& kind) {
  struct Alias {
    std::string_view attribute, ipa_kind;
  };
  static constexpr Alias kAliases[] = {{"service", "hbacsvc"},
                                       {"servicegroup", "hbacsvcgroup"},
                                       {"sudocmd_group", "sudocmdgroup"},
                                       {"runasuser", "user"},
                                       {"runasgroup", "group"}};
  for (const auto& a : kAliases) {
    if (a.attribute == kind.attribute) return a.ipa_kind;
  }
  return kind.attribute;
}

// Names keyed as FreeIPA stores them, a short host name by the host the
// server finds for it now.
::freeipa::MemberKeys KeysOf(const ::freeipa::Client& client) {
  return ::freeipa::MemberKeys([&client](const std::string& name) -> ::freeipa::Result<std::string> {
    ::freeipa::HostShowArgs args{.Fqdn = name};
    auto res = client.HostShow(&args);
    if (!res.ok()) return res.status();
    return std::string(res->Result.Fqdn);
  });
}

// The member's name as FreeIPA stores it (MemberKeys).
::freeipa::Result<std::string> MemberKey(const ::freeipa::Client& client, std::string_view ipa_kind,
                                         const std::string& member) {
  return KeysOf(client).Key(ipa_kind, member);
}

// The identifier names a member as FreeIPA stored it when it was added: a
// short host name as the full name of the host it found then, or as given
// where FreeIPA kept it as an external host. So a host enrolled later under
// that label or name changes nothing the membership reads or removes.
std::string IdMember(std::string_view ipa_kind, const std::string& member, const std::string& key) {
  if (!::freeipa::IsShortHostName(ipa_kind, member)) return member;
  return key;
}

// The parent's attribute for external values of the kind; empty for none.
std::string_view ExternalAttributeOf(const MembershipType& type, size_t kind) {
  const auto& attributes = type.commands.external_attributes;
  return kind < attributes.size() ? attributes[kind] : std::string_view();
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

std::optional<size_t> KindOf(const MembershipType& type, const std::string& code) {
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    if (type.kinds[i].code == code) return i;
  }
  return std::nullopt;
}

// The identifier's parts; an unparsable one stops the callback with
// `message`, unless the type carries on with empty parts. An imported
// identifier (the state has no "name" yet) is always checked, so that a
// malformed one fails the import before anything is sent.
std::optional<::freeipa::MembershipIdParts> IdOf(const MembershipType& type, const legacy::ResourceData& d, std::string_view message,
                                 tf::Diagnostics& diags) {
  auto id = ParseMembershipId(type, d.Id());
  if (id.ok()) return *id;
  if (type.unchecked_parse && d.GetOkExists("name").ok) return ::freeipa::MembershipIdParts{};
  diags.append(Failure(Prefixed(message, id.status().ToString())));
  return std::nullopt;
}

void ClearAttributes(const MembershipType& type, legacy::ResourceData& d, bool name) {
  if (name) d.Set("name", std::string());
  for (const auto& k : type.kinds) d.Set(k.attribute, std::string());
}

// "host web1", for error texts.
std::string Named(const MemberKind& kind, const std::string& member) {
  return std::string(kind.attribute) + " \"" + member + "\"";
}

std::string StillOn(const MemberKind& kind, const std::string& member, const std::string& parent) {
  return Named(kind, member) + " is still in \"" + parent + "\" after its removal";
}

std::string Alternatives(const MembershipType& type) {
  std::string out;
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == type.kinds.size() ? " or " : ", ") + std::string("\"") +
           std::string(type.kinds[i].attribute) + "\"";
  }
  return out;
}

tf::Diagnostics Read(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                     const std::any& meta) {
  const MembershipTexts& t = type.texts;
  Log(ctx, t.read_log);
  tf::Diagnostics diags;
  std::optional<::freeipa::MembershipIdParts> id;
  if (type.read_parses_first && !(id = IdOf(type, d, t.read_parse_error, diags))) return diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;
  if (!id && !(id = IdOf(type, d, t.read_parse_error, diags))) return diags;

  const std::optional<size_t> kind = KindOf(type, id->kind);
  auto presence = type.commands.read(*client, id->parent, kind, id->member);
  // FreeIPA lists a member under the entry it found ("Admin" as admin, a
  // short host name as the host it finds, a sudo rule's unknown names as
  // external members in lower case).
  std::optional<std::string> stored_as;
  if (presence.ok() && kind && presence->held) {
    const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
    auto held = [&](const std::string& key) {
      return std::any_of(presence->held->begin(), presence->held->end(),
                         [&](const std::string& h) { return ::freeipa::MemberNameKey(ipa_kind, h) == key; });
    };
    presence->present = held(::freeipa::MemberNameKey(ipa_kind, id->member));
    // An identifier written before it named members as stored, or imported
    // by a short name: the host FreeIPA finds for it now, named so from here on.
    if (!presence->present && ::freeipa::IsShortHostName(ipa_kind, id->member)) {
      auto key = MemberKey(*client, ipa_kind, id->member);
      if (!key.ok()) return Failure(Prefixed(t.read_error, key.status().ToString()));
      presence->present = held(*key);
      if (presence->present) stored_as = *key;
    }
  } else if (presence.ok() && kind && presence->present) {
    // A find says only that the parent holds what the name finds: a short
    // host name is looked up, so that the identifier names that host from
    // now on.
    const std::string_view ipa_kind = IpaKindOf(type.kinds[*kind]);
    if (::freeipa::IsShortHostName(ipa_kind, id->member)) {
      auto key = MemberKey(*client, ipa_kind, id->member);
      if (!key.ok()) return Failure(Prefixed(t.read_error, key.status().ToString()));
      if (*key != ::freeipa::MemberNameKey(ipa_kind, id->member)) stored_as = *key;
    }
  }
  if (!presence.ok()) {
    if (type.commands.read_is_find || !IsNotFound(presence.status())) {
      return Failure(Prefixed(t.read_error, presence.status().ToString()));
    }
    if (type.parent_gone_clears_members) ClearAttributes(type, d, false);
    d.SetId("");
    Log(ctx, t.parent_gone_log);
    return {};
  }
  if (!presence->present) {
    Log(ctx, kind && !type.kinds[*kind].absent_log.empty() ? type.kinds[*kind].absent_log : t.absent_log);
    ClearAttributes(type, d, type.absent_clears_name);
    d.SetId("");
    return {};
  }
  if (!t.present_log.empty()) Log(ctx, std::string(t.present_log) + " " + presence->parent);
  // After an import the state holds only the identifier: what it names is
  // what the configuration names, so the next plan replaces nothing. A
  // short host name is the host it found, as the identifier names it from
  // now on.
  if (id->parent.empty()) return {};
  if (!d.GetOkExists("name").ok) d.Set("name", id->parent);
  if (kind && !d.GetOkExists(type.kinds[*kind].attribute).ok) {
    d.Set(type.kinds[*kind].attribute, stored_as.value_or(id->member));
  }
  if (kind && stored_as) d.SetId(::freeipa::ComposeMembershipID(id->parent, type.kinds[*kind].code, *stored_as));
  return {};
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
    return Failure(Prefixed(type.texts.create_error,
                            Named(k, member) + " is not in \"" + parent + "\" after it was added"));
  }
  return diags;
}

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
  std::set<std::string> member_keys;
  for (const auto& name : names) {
    auto key = MemberKey(client, ipa_kind, name);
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

  // A member another membership of the parent added in this process stays
  // on the parent: it moved there.
  auto claims = ClaimsOf(meta);
  ::freeipa::MemberClaims::MembersHold hold;
  if (claims && kind) {
    auto key = MemberKey(*client, ipa_kind, id->member);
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
  auto removed = type.commands.remove(*client, id->parent, kind, id->member);
  if (!removed.ok()) {
    if (!IsNotFound(removed.status())) return Failure(Prefixed(t.delete_error, removed.status().ToString()));
    Log(ctx, t.delete_gone_log);
  } else if (kind && ::freeipa::StillListed(removed->failed, removed->parent, std::string(ipa_kind), id->member, {})) {
    return Failure(Prefixed(t.delete_error, StillOn(type.kinds[*kind], id->member, id->parent)));
  }
  d.SetId("");
  return {};
}

// The state names a host by the full name its identifier holds (an
// import, or a name configured in full); a short name configured in its
// place is the same member when FreeIPA finds that host for it, as its
// member commands would. One that finds another host or none is another
// member. One that finds several fails the plan: every member command
// refuses it, so a replacement would take the host off and add nothing.
bool ShortNameFindsMember(const MembershipType& type, const MemberKind& kind, const legacy::Context& ctx,
                          const legacy::ResourceData& d, const std::any& meta, tf::Diagnostics& diags) {
  const std::string_view ipa_kind = IpaKindOf(kind);
  auto id = ParseMembershipId(type, d.Id());
  auto set = d.GetOkExists(std::string(kind.attribute));
  if (!id.ok() || !set.ok || id->kind != kind.code) return false;
  const std::string configured = set.value.as_string();
  if (!::freeipa::IsShortHostName(ipa_kind, configured) || ::freeipa::IsShortHostName(ipa_kind, id->member)) {
    return false;
  }
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return false;
  auto host = KeysOf(*client).HostKey(configured);
  if (!host.ok()) {
    if (IsNotFound(host.status())) return false;
    const std::string why = ::freeipa::FoundSeveralHosts(host.status())
                                ? ::freeipa::SeveralHostsRefusal(configured, id->member, host.status())
                                : "looking up " + Named(kind, configured) + ": " + host.status().ToString();
    diags.append(Failure("Error planning " + std::string(type.type) + ": " + why));
    return false;
  }
  return *host == ::freeipa::MemberNameKey(ipa_kind, id->member);
}

template <auto Operation>
legacy::Callback Bound(const TypePtr& type) {
  return [type](const legacy::Context& ctx, legacy::ResourceData& d, const std::any& meta) {
    return Operation(*type, ctx, d, meta);
  };
}

}  // namespace

::freeipa::Result<::freeipa::MembershipIdParts> ParseMembershipId(const MembershipType& type, std::string_view id) {
  std::vector<::freeipa::MemberCode> codes;
  for (const auto& k : type.kinds) codes.push_back({k.code, ::freeipa::MemberNameMayHoldSlash(IpaKindOf(k))});
  return ::freeipa::ParseMembershipID(id, {type.texts.parse_error, "name", codes, "member"});
}

legacy::Resource MembershipResource(MembershipType row) {
  auto type = std::make_shared<const MembershipType>(std::move(row));
  legacy::Resource r;
  // A parent or member respelled as FreeIPA would find the same object
  // ("Editors" for editors) changes in place, without a request.
  r.schema["name"] = {.type = legacy::ValueType::kString,
                      .required = true,
                      .force_new = true,
                      .description = std::string(type->texts.name_description),
                      .same_object = [type](const legacy::ResourceData& d) {
                        auto id = ParseMembershipId(*type, d.Id());
                        return id.ok() && ::freeipa::SameIgnoringCase(d.Get("name").as_string(), id->parent);
                      }};
  for (const auto& k : type->kinds) {
    legacy::Attribute a{.type = legacy::ValueType::kString,
                        .optional = true,
                        .force_new = true,
                        .description = std::string(k.description),
                        .same_object = [type, attribute = k.attribute, code = k.code,
                                        ipa_kind = IpaKindOf(k)](const legacy::ResourceData& d) {
                          auto id = ParseMembershipId(*type, d.Id());
                          auto set = d.GetOkExists(std::string(attribute));
                          if (!id.ok() || !set.ok || id->kind != code) return false;
                          // The identifier may name a short host name's host.
                          const std::string prior = d.GetChange(std::string(attribute)).first.as_string();
                          return ::freeipa::SameMemberName(ipa_kind, set.value.as_string(), id->member) ||
                                 ::freeipa::SameMemberName(ipa_kind, set.value.as_string(), prior);
                        }};
    if (IpaKindOf(k) == "host") {
      a.same_on_server = [type, kind = k](const legacy::Context& ctx, const legacy::ResourceData& d,
                                          const std::any& meta, tf::Diagnostics& diags) {
        return ShortNameFindsMember(*type, kind, ctx, d, meta, diags);
      };
    }
    for (const auto& other : type->kinds) {
      if (other.attribute != k.attribute) a.conflicts_with.emplace_back(other.attribute);
      a.at_least_one_of.emplace_back(other.attribute);
    }
    // Caught at validation: an empty name would reach the create as no
    // member at all.
    a.validate = [attribute = std::string(k.attribute)](const tf::Value& v) {
      if (!v.as_string().empty()) return std::vector<std::string>{};
      return std::vector<std::string>{"\"" + attribute + "\" must name a member: it is empty"};
    };
    r.schema[std::string(k.attribute)] = std::move(a);
  }
  r.create = Bound<Create>(type);
  r.read = Bound<Read>(type);
  r.destroy = Bound<Delete>(type);
  r.importer = legacy::PassthroughImporter([type](const std::string& id) -> std::optional<std::string> {
    auto parsed = ParseMembershipId(*type, id);
    if (parsed.ok()) return std::nullopt;
    return parsed.status().ToString();
  });
  return r;
}

}  // namespace quillmoss::legacyipa
