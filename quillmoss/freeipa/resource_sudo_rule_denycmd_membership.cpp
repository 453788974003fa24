// "freeipa_sudo_rule_denycmd_membership": a sudo command or command group a sudo rule denies.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Builds the description of a membership that makes a sudo rule deny a command or a command group.
// It has the same shape as the one for allowed commands, but its own client calls, codes and
// member lists. Since a show of the rule returns allowed and denied members together, the deny
// lists named in read are what keep the two apart.
MembershipType SudoRuleDenyCommandMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddDenyCommandOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveDenyCommandOptionalArgs;
  // Keep the order of command, then group, in `kinds`, add, remove and read. For kind 1, "srdcg",
  // that gives `Sudocmdgroup` in both changes and `MemberdenycmdSudocmdgroup` in the read. The
  // codes differ from the allow ones ("srdc" against "srac"), so the identifiers of one command
  // allowed and denied by the same rule differ as well.
  return {
      .type = "freeipa_sudo_rule_denycmd_membership",
      .kinds = {{"sudocmd", "srdc", "Sudo command to deny by the sudo rule"}, {"sudocmd_group", "srdcg", "Sudo command group to deny by the sudo rule"}},
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule denied command membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule denied command membership",
                .create_error = "Error creating freeipa sudo rule denied command membership",
                .read_log = "[DEBUG] Read freeipa sudo rule denied command membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_denycmd_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .absent_log = "[DEBUG] Warning! Sudo rule denied command membership does not exist",
                .present_log = "[DEBUG] Read freeipa sudo rule denied command membership",
                .delete_log = "[DEBUG] Delete freeipa sudo rule denied command membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudo_rule_denycmd_membership",
                .delete_error = "Error delete freeipa sudo rule denied command membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddDenyCommand, {&Add::Sudocmd, &Add::Sudocmdgroup}),
                   .remove = BindChange(&Client::SudoruleRemoveDenyCommand, {&Remove::Sudocmd, &Remove::Sudocmdgroup}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::MemberdenycmdSudocmd}, {&Sudorule::MemberdenycmdSudocmdgroup}})},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
