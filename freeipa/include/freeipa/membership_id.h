// Identifiers of membership resources, as both providers write them: the
// parent's name with "%" and "/" escaped, the member-kind code and the
// member, joined by "/". Everything after the second "/" is the member, so a
// member that holds "/" (a sudo command path) reads back whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace freeipa {

struct MembershipIdParts {
  std::string parent;  // unescaped
  std::string kind;
  std::string member;
};

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member);

// nullopt when the identifier has fewer than three parts. A parent without
// escapes reads as it stands, so identifiers written before the escaping
// still read.
std::optional<MembershipIdParts> SplitMembershipID(std::string_view id);

}  // namespace freeipa
