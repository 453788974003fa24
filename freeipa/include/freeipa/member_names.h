// How FreeIPA names the members of its member commands and tells them
// apart, by the member kind of its "failed" reports ("user", "hbacsvc").
// Both providers compare what they sent with what a parent lists through
// these, so a member FreeIPA stores under another spelling still reads
// back.
#pragma once

#include <string>
#include <string_view>

namespace freeipa {

// Equal apart from the case of ASCII letters, as FreeIPA compares most names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// A host name as FreeIPA keys it: ASCII letters lower-cased, no final dot.
std::string HostNameKey(std::string_view name);

// Whether a name of this kind may hold "/": users, groups, hosts and host
// groups never do; HBAC services, their groups, sudo commands and sudo
// command groups have no name pattern.
bool MemberNameMayHoldSlash(std::string_view kind);

// A member name of this kind as FreeIPA keys it: a sudo command as it
// stands, a host as HostNameKey, any other name lower-cased.
std::string MemberNameKey(std::string_view kind, std::string_view name);

// Whether `held`, a name as a parent lists it, is the member that `given`
// names, by MemberNameKey. A short host name ("web1") is never the same as
// a full one here: only the host FreeIPA finds for it says which host it
// is (MemberKeys). Symmetric, so two spellings in a configuration compare
// alike too.
bool SameMemberName(std::string_view kind, std::string_view given, std::string_view held);

// A host name without its domain, which FreeIPA looks up as the one host
// whose short name it is, or else (on a sudo rule) keeps as given.
bool IsShortHostName(std::string_view kind, std::string_view name);

// Why a member command would not find `name` of this kind as written,
// though a show does; empty when it would. Member options have no
// normalizer, so a host name with a final dot finds no host
// (host.get_dn looks the name up as sent): a sudo rule would keep it as an
// external host and other parents refuse it. A configuration is refused
// with this text before anything is sent.
std::string MemberNameRefusal(std::string_view kind, std::string_view name);

// The attribute in which a parent keeps names of this relation and kind
// that the directory does not know ("memberuser", "user": "externaluser");
// empty when it keeps none.
std::string_view ExternalMemberAttribute(std::string_view relation, std::string_view kind);

}  // namespace freeipa
