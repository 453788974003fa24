#include "brackenfold/freeipa/membership_id.h"

#include <vector>

namespace brackenfold {

namespace {

freeipa::Result<MembershipID> Split(std::string_view id, std::string_view what) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < 3) {
    size_t slash = id.find('/', start);
    parts.emplace_back(id.substr(start, slash == std::string_view::npos ? id.size() - start : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 3) {
    return freeipa::Status::FromText("unable to determine " + std::string(what) + " ID " + std::string(id));
  }
  return MembershipID{parts[0], parts[1], parts[2]};
}

}  // namespace

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member) {
  std::string out;
  out.reserve(parent.size() + kind.size() + member.size() + 2);
  out.append(parent).append("/").append(kind).append("/").append(member);
  return out;
}

freeipa::Result<MembershipID> parseUserMembershipID(std::string_view id) { return Split(id, "user membership"); }

freeipa::Result<MembershipID> parseHostgroupMembershipID(std::string_view id) {
  return Split(id, "host group membership");
}

}  // namespace brackenfold
