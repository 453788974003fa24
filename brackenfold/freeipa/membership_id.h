// Identifiers of the identity memberships: parent name, member-kind code and
// member (or the list form's chosen identifier) joined by "/", unescaped.
#pragma once

#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace brackenfold {

struct MembershipID {
  std::string parent;
  std::string kind;
  std::string member;
};

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member);

// Split at every "/": the first three parts, the rest dropped; fewer than
// three parts is an error naming the whole identifier.
freeipa::Result<MembershipID> parseUserMembershipID(std::string_view id);
freeipa::Result<MembershipID> parseHostgroupMembershipID(std::string_view id);

}  // namespace brackenfold
