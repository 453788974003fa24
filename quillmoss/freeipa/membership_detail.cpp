/*
 * Turns a membership's type table, identifier and parent listing into the names and lists that the
 * callbacks compare and send. A kind travels as an index into type.kinds: KindOf finds it from the
 * identifier's code, and ListOf pairs its FreeIPA kind with its external attribute. MembersOf
 * splits what a parent shows, and HeldOf, HostHeldUnder and RemovalName build on that split.
 * Nothing is kept between calls; what must be known of a short host name comes from the private
 * record, the parent or a lookup.
 */
#include "quillmoss/freeipa/membership_detail.h"

#include <algorithm>

#include "freeipa/member_names.h"
#include "freeipa/object_lookup.h"
#include "quillmoss/freeipa/config.h"

namespace quillmoss::legacyipa::membership_detail {

void Log(const legacy::Context& ctx, std::string_view line) {
  // A type that leaves a text empty logs nothing for that step.
  if (!line.empty()) ctx.log.Print(std::string(line));
}

std::string Prefixed(std::string_view prefix, const std::string& cause) { return std::string(prefix) + ": " + cause; }

std::string_view IpaKindOf(const MemberKind& kind) {
  struct Alias {
    std::string_view attribute, ipa_kind;
  };
  // Only attributes that differ from FreeIPA's kind are listed: "runasuser" compares as "user",
  // while an attribute without a row is its own kind.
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

::freeipa::MemberKeys KeysOf(const ::freeipa::Client& client) {
  // The lambda holds the client by reference, so the client must outlive the returned keys.
  return ::freeipa::MemberKeys([&client](const std::string& name) -> ::freeipa::Result<std::string> {
    ::freeipa::HostShowArgs args{.Fqdn = name};
    auto res = client.HostShow(&args);
    if (!res.ok()) return res.status();
    return std::string(res->Result.Fqdn);
  });
}

::freeipa::NameValues ValuesOf(const ::freeipa::Client& client) {
  return ::freeipa::NameValues(::freeipa::ObjectLookup(client));
}

::freeipa::NameValues ValuesOf(const ::freeipa::Client& client, const legacy::ResourceData& d,
                               const std::string& id_member, const ::freeipa::NameList& list,
                               const ::freeipa::HeldList& held) {
  auto values = ValuesOf(client);
  // Only a short host name can stand for more than one value, so any other name needs no record.
  if (!::freeipa::IsShortHostName(list.kind, id_member)) return values;
  // The private record, where there is one, says what FreeIPA stored;
  // otherwise the identifier does, where the parent holds the name as an
  // external host.
  if (auto recorded = RecordedValue(d, list)) {
    values.hosts().Remember(id_member, recorded->external ? id_member : recorded->key);
  } else if (!d.Imported() && held.Holds(list, ::freeipa::NameValue::External(list.kind, id_member))) {
    values.hosts().Remember(id_member, id_member);
  }
  return values;
}

::freeipa::NameList ListOf(const MembershipType& type, size_t kind) {
  return {IpaKindOf(type.kinds[kind]), ExternalAttributeOf(type, kind)};
}

::freeipa::HeldList HeldOf(const MemberPresence& shown) { return {MembersOf(shown), shown.external}; }

::freeipa::Result<std::string> MemberKey(const ::freeipa::Client& client, std::string_view ipa_kind,
                                         const std::string& member) {
  return KeysOf(client).Key(ipa_kind, member);
}

Texts MembersOf(const MemberPresence& shown) {
  // The external values come last, and may spell a member's name too.
  if (!shown.held) return {};
  // The clamp keeps the end from passing the beginning: five held with two external give the first
  // three, one held with two external gives none.
  const size_t external = std::min(shown.external.size(), shown.held->size());
  return Texts(shown.held->begin(), shown.held->end() - static_cast<std::ptrdiff_t>(external));
}

std::string HostHeldUnder(const MemberPresence& shown, const std::string& member) {
  const Texts under = ::freeipa::HostsUnderLabel(::freeipa::HostNameKey(member), MembersOf(shown));
  return under.size() == 1 ? under.front() : "";
}

::freeipa::Result<std::string> RemovalName(const MembershipType& type, const ::freeipa::Client& client,
                                           ::freeipa::MemberKeys& keys, const std::string& parent, size_t kind,
                                           const std::string& member, const MemberPresence* shown) {
  const std::string_view ipa_kind = IpaKindOf(type.kinds[kind]);
  // A name that is not ambiguous is sent as given, without showing the parent.
  if (keys.Ambiguity(ipa_kind, member).ok()) return member;
  ::freeipa::Result<MemberPresence> now = shown ? *shown : MemberPresence{};
  // A type without a show of its own falls back to its read.
  if (!shown) now = (type.commands.show ? type.commands.show : type.commands.read)(client, parent, kind, member);
  if (!now.ok()) return now.status();
  // Settling comes before StoredAs, which then answers with the host it chose.
  if (auto settled = keys.SettleForRemoval(ipa_kind, member, MembersOf(*now)); !settled.ok()) return settled;
  return keys.StoredAs(member).value_or(member);
}

std::string_view ExternalAttributeOf(const MembershipType& type, size_t kind) {
  const auto& attributes = type.commands.external_attributes;
  // The list runs parallel to type.kinds but may be shorter; a kind past its end has no external
  // attribute.
  return kind < attributes.size() ? attributes[kind] : std::string_view();
}

std::optional<size_t> KindOf(const MembershipType& type, const std::string& code) {
  for (size_t i = 0; i < type.kinds.size(); ++i) {
    if (type.kinds[i].code == code) return i;
  }
  return std::nullopt;
}

std::optional<::freeipa::MembershipIdParts> IdOf(const MembershipType& type, const legacy::ResourceData& d,
                                                 std::string_view message, tf::Diagnostics& diags) {
  auto id = ParseMembershipId(type, d.Id());
  if (id.ok()) return *id;
  // No diagnostic is added here, so callers must cope with an empty parent and kind, as Read does
  // before it sets attributes.
  if (type.unchecked_parse && d.GetOkExists("name").ok) return ::freeipa::MembershipIdParts{};
  diags.append(Failure(Prefixed(message, id.status().ToString())));
  // The error is already in diags, so the caller only has to return them.
  return std::nullopt;
}

void ClearAttributes(const MembershipType& type, legacy::ResourceData& d, bool name) {
  if (name) d.Set("name", std::string());
  // Clears every kind's attribute, not just the one the identifier names.
  for (const auto& k : type.kinds) d.Set(k.attribute, std::string());
}

std::string Named(const MemberKind& kind, const std::string& member) {
  return std::string(kind.attribute) + " \"" + member + "\"";
}

std::string StillOn(const MemberKind& kind, const std::string& member, const std::string& parent) {
  return Named(kind, member) + " is still in \"" + parent + "\" after its removal";
}

}  // namespace quillmoss::legacyipa::membership_detail
