/*
 * Thin wrappers over the freeipa functions of the same names: composing passes straight through,
 * while parsing builds the error lead from the form and moves the three parts into this
 * namespace's own struct.
 */
#include "brackenfold/freeipa/membership_id.h"

namespace brackenfold {

std::string ComposeMembershipID(std::string_view parent, std::string_view kind, std::string_view member) {
  return freeipa::ComposeMembershipID(parent, kind, member);
}

freeipa::Result<MembershipID> ParseMembershipID(std::string_view id, const MembershipIdForm& form) {
  const std::string lead = "unable to determine " + std::string(form.what) + " ID ";
  auto parts = freeipa::ParseMembershipID(id, {lead, form.parent, form.codes, form.member});
  if (!parts.ok()) return parts.status();
  return MembershipID{std::move(parts->parent), std::move(parts->kind), std::move(parts->member)};
}

}  // namespace brackenfold
