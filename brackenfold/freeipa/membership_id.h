// Membership identifiers: the parent's name (with "%" and "/" escaped), the
// member-kind code and the member (or the list form's identifier), joined
// by "/". Everything after the second "/" is the member, so command paths
// such as /bin/cat round-trip.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace brackenfold {

struct MembershipID {
  std::string parent;
  std::string kind;
  std::string member;
};

// One code an identifier of a membership type may carry.
struct MemberCode {
  std::string_view code;
  // FreeIPA allows "/" in names of this kind (sudo commands); users,
  // groups and hosts never hold one.
  bool slash_allowed = false;
  // The list form's code, whose identifier may be empty.
  bool list = false;
};

// How the identifiers of one membership type read.
struct MembershipIdForm {
  std::string_view what;    // "user membership", in the error text
  std::string_view parent;  // "group name", in the expected form
  std::span<const MemberCode> codes;
  std::string_view member = "member or identifier";  // the third part, in the expected form
};

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member);

// A malformed identifier is an error that names the expected form: fewer
// than three parts, an empty parent or member, an unknown code, or a "/" in
// a member whose kind allows none. An identifier without "%" escapes reads
// as those written before the escaping did.
freeipa::Result<MembershipID> ParseMembershipID(std::string_view id, const MembershipIdForm& form);

}  // namespace brackenfold
