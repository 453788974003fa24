// Membership identifiers: the parent's name (with "%" and "/" escaped), the
// member-kind code and the member (or the list form's identifier), joined
// by "/". Everything after the second "/" is the member, so command paths
// such as /bin/cat round-trip.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "freeipa/membership_id.h"
#include "freeipa/status.h"

namespace brackenfold {

struct MembershipID {
  std::string parent;
  std::string kind;
  std::string member;
};

using freeipa::MemberCode;

// How the identifiers of one membership type read.
struct MembershipIdForm {
  std::string_view what;    // "user membership", in the error text
  std::string_view parent;  // "group name", in the expected form
  std::span<const MemberCode> codes;
  std::string_view member = "member or identifier";  // the third part, in the expected form
};

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member);

// freeipa::ParseMembershipID, its error led by "unable to determine <what>
// ID ". An identifier without "%" escapes reads as those written before the
// escaping did.
freeipa::Result<MembershipID> ParseMembershipID(std::string_view id, const MembershipIdForm& form);

}  // namespace brackenfold
