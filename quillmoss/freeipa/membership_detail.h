// The parts of the membership engine (membership.cpp) that its create,
// read and delete share; each operation lives in a file of its own.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>

#include "freeipa/member_keys.h"
#include "freeipa/name_values.h"
#include "freeipa/membership_id.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/membership.h"

namespace quillmoss::legacyipa::membership_detail {

void Log(const legacy::Context& ctx, std::string_view line);
std::string Prefixed(std::string_view prefix, const std::string& cause);

// The member kind FreeIPA reports and compares the attribute's names as.
std::string_view IpaKindOf(const MemberKind& kind);

// Names keyed as FreeIPA stores them, a short host name by the host the
// server finds for it now.
::freeipa::MemberKeys KeysOf(const ::freeipa::Client& client);
// What a member name stands for on the parent (freeipa::NameValues): the
// one decision every callback asks.
::freeipa::NameValues ValuesOf(const ::freeipa::Client& client);
// The same for a membership in the state, with the identifier's record: a
// short host name the identifier holds is the external host FreeIPA kept
// as given, where the parent holds one (`held` of `list`) and the state is
// not an import's, which starts without that record.
::freeipa::NameValues ValuesOf(const ::freeipa::Client& client, const legacy::ResourceData& d,
                               const std::string& id_member, const ::freeipa::NameList& list,
                               const ::freeipa::HeldList& held);
// The kind's list as that decision takes it, and what a show holds of it.
::freeipa::NameList ListOf(const MembershipType& type, size_t kind);
::freeipa::HeldList HeldOf(const MemberPresence& shown);
// The member's name as FreeIPA stores it (MemberKeys).
::freeipa::Result<std::string> MemberKey(const ::freeipa::Client& client, std::string_view ipa_kind,
                                         const std::string& member);
// The members a show lists, less the external values.
Texts MembersOf(const MemberPresence& shown);
// The one member host `shown` lists under the label of the short host name
// `member`, to name in a refusal; "" for none or several.
std::string HostHeldUnder(const MemberPresence& shown, const std::string& member);
// The name a removal sends for `member`: itself, but for a short host name
// that finds several hosts the one host the parent (shown as `shown`, or
// shown now) holds under its label, which `keys` then stand for
// (MemberKeys::SettleForRemoval). The refusal where it holds several; the
// show's error where the parent could not be shown.
::freeipa::Result<std::string> RemovalName(const MembershipType& type, const ::freeipa::Client& client,
                                           ::freeipa::MemberKeys& keys, const std::string& parent, size_t kind,
                                           const std::string& member, const MemberPresence* shown = nullptr);

// The parent's attribute for external values of the kind; empty for none.
std::string_view ExternalAttributeOf(const MembershipType& type, size_t kind);
std::optional<size_t> KindOf(const MembershipType& type, const std::string& code);

// The identifier's parts; an unparsable one stops the callback with
// `message`, unless the type carries on with empty parts. An imported
// identifier (the state has no "name" yet) is always checked, so that a
// malformed one fails the import before anything is sent.
std::optional<::freeipa::MembershipIdParts> IdOf(const MembershipType& type, const legacy::ResourceData& d,
                                                 std::string_view message, tf::Diagnostics& diags);
void ClearAttributes(const MembershipType& type, legacy::ResourceData& d, bool name);

// "host web1", for error texts.
std::string Named(const MemberKind& kind, const std::string& member);
std::string StillOn(const MemberKind& kind, const std::string& member, const std::string& parent);

// The resource's callbacks.
tf::Diagnostics Create(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta);
tf::Diagnostics Read(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                     const std::any& meta);
tf::Diagnostics Delete(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta);
// A member respelled as the same object (legacy::Resource::change_in_place).
tf::Diagnostics Respell(const MembershipType& type, const legacy::Context& ctx, legacy::ResourceData& d,
                       const std::any& meta);

// At plan: whether a short host name configured where the state names a
// host in full finds that host on the server.
bool ShortNameFindsMember(const MembershipType& type, const MemberKind& kind, const legacy::Context& ctx,
                          const legacy::ResourceData& d, const std::any& meta, tf::Diagnostics& diags);

}  // namespace quillmoss::legacyipa::membership_detail
