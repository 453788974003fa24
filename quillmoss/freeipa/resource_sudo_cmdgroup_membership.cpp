// "freeipa_sudo_cmdgroup_membership": a sudo command in a command group.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Builds the description of a membership that ties one sudo command to a command group, for shared
// membership code to run. It holds no logic of its own: it names the one kind of member, the texts
// for each stage, and the client methods to add, remove and read. Add and remove name the option
// field that carries the command, and read names the list of the shown group in which to look for
// it.
MembershipType SudocmdgroupMembership() {
  using ::freeipa::Client;
  // The single kind pairs with the single entry in add, remove and read, so a second kind would
  // need an entry in each. Its code "sc" is the middle part of the identifier, as in "ops/sc/"
  // followed by the command; changing it would break identifiers already stored.
  return {
      .type = "freeipa_sudo_cmdgroup_membership",
      .kinds = {{"sudocmd", "sc", "Sudo command to add to the group"}},
      .texts = {.name_description = "Name of the sudo command group",
                .parse_error = "Unable to determine sudo command group membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo command group membership",
                .create_error = "Error creating freeipa sudo command group membership",
                .read_log = "[DEBUG] Read freeipa sudo command group membership",
                .read_parse_error = "Error parsing ID of freeipa_sudocmdgroup_membership",
                .read_error = "Error reading freeipa Sudo command group",
                .parent_gone_log = "[DEBUG] Sudo command group not found",
                .absent_log = "[DEBUG] Warning! Sudo command group membership does not exist",
                .present_log = "[DEBUG] Read freeipa sudo command group membership",
                .delete_log = "[DEBUG] Delete freeipa sudo command group membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudocmdgroup_membership",
                .delete_error = "Error delete freeipa sudo command group membership",
                .delete_gone_log = "[DEBUG] Sudo command group not found"},
      .commands = {.add = BindChange(&Client::SudocmdgroupAddMember,
                                     {&::freeipa::SudocmdgroupAddMemberOptionalArgs::Sudocmd}),
                   .remove = BindChange(&Client::SudocmdgroupRemoveMember,
                                        {&::freeipa::SudocmdgroupRemoveMemberOptionalArgs::Sudocmd}),
                   .read = BindShow(&Client::SudocmdgroupShow,
                                    std::vector<std::vector<MemberList<::freeipa::Sudocmdgroup>>>{
                                        {&::freeipa::Sudocmdgroup::MemberSudocmd}})},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
