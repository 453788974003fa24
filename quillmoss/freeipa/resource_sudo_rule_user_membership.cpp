// "freeipa_sudo_rule_user_membership": a user or user group a sudo rule applies to.
#include "freeipa/sudo_external_hosts.h"
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Describes who a sudo rule applies to, with two kinds, user and group, sharing one set of
// commands. Position links the parts: the first kind goes with the User argument, the first read
// list and the first external attribute, the second kind with the Group argument and the second
// entries. Nothing is sent while the description is built, since only pointers to client methods
// are bound.
MembershipType SudoRuleUserMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddUserOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveUserOptionalArgs;
  // Reordering the kinds means reordering the add, remove, read and external lists too, or a group
  // would be sent as a user. Externaluser appears under both kinds, and "externaluser" is listed
  // twice to keep one entry per kind. The absent message sits in each kind because the two differ.
  // The code "srug" begins with "sru", so only a comparison of the whole code tells them apart.
  return {
      .type = "freeipa_sudo_rule_user_membership",
      .kinds = {{"user", "sru", "User to add to the sudo rule", "[DEBUG] Warning! Sudo rule user membership does not exist"}, {"group", "srug", "Group to add to the sudo rule", "[DEBUG] Warning! Sudo rule group membership does not exist"}},
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule user membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule user membership",
                .create_error = "Error creating freeipa sudo rule user membership",
                .read_log = "[DEBUG] Read freeipa sudo rule user membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_user_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .present_log = "[DEBUG] Read freeipa sudo rule user membership",
                .delete_log = "[DEBUG] Delete freeipa sudo rule user membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudo_rule_user_membership",
                .delete_error = "Error delete freeipa sudo rule user membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddUser, {&Add::User, &Add::Group}),
                   .remove = BindChange(&Client::SudoruleRemoveUser, {&Remove::User, &Remove::Group}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::MemberuserUser, &Sudorule::Externaluser}, {&Sudorule::MemberuserGroup, &Sudorule::Externaluser}}),
                   .keeps_external = true,
                   .external_attributes = {"externaluser", "externaluser"},
                   .remove_external_values = ::freeipa::RemoveSudoExternalValues},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
