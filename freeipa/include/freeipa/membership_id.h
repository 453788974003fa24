// Identifiers of membership resources, as both providers write them: the
// parent's name with "%" and "/" escaped, the member-kind code and the
// member, joined by "/". Everything after the second "/" is the member, so a
// member that holds "/" (a sudo command path) reads back whole.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "freeipa/status.h"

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

// One code an identifier of a membership type may carry.
struct MemberCode {
  std::string_view code;
  // Names of this kind may hold "/" (MemberNameMayHoldSlash).
  bool slash_allowed = false;
  // The list form's code, whose identifier may be empty.
  bool list = false;
};

// How the identifiers of one membership type read.
struct MembershipIdForm {
  std::string_view lead;    // the error's text before the identifier
  std::string_view parent;  // "group name", in the expected form
  std::span<const MemberCode> codes;
  std::string_view member = "member or identifier";  // the third part, in the expected form
};

// As SplitMembershipID, and a malformed identifier is an error that names
// the expected form: fewer than three parts, an empty parent or member, an
// unknown code, or a "/" in a member whose kind allows none.
Result<MembershipIdParts> ParseMembershipID(std::string_view id, const MembershipIdForm& form);

}  // namespace freeipa
