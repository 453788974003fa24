// "freeipa_sudo_rule_allowcmd_membership": a sudo command or command group a sudo rule allows.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Builds the description of a membership that lets a sudo rule allow a command or a command group.
// Shared membership code takes the kinds, texts and client calls from it. Both kinds go through
// the same add and remove calls and differ only in the option field filled, while read shows the
// whole rule and looks in the allow lists alone.
MembershipType SudoRuleAllowCommandMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddAllowCommandOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveAllowCommandOptionalArgs;
  // Position links the lists: index 0 is the command and index 1 the group in `kinds`, add, remove
  // and read alike. So "sracg" goes with `Sudocmdgroup` and `MemberallowcmdSudocmdgroup`. Swapping
  // the two read lists would still compile, yet look for commands among the groups. `Add` and
  // `Remove` are separate structs, so their field pointers cannot stand in for each other.
  return {
      .type = "freeipa_sudo_rule_allowcmd_membership",
      .kinds = {{"sudocmd", "srac", "Sudo command to allow by the sudo rule"}, {"sudocmd_group", "sracg", "Sudo command group to allow by the sudo rule"}},
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule allowed command membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule allowed command membership",
                .create_error = "Error creating freeipa sudo rule allowed command membership",
                .read_log = "[DEBUG] Read freeipa sudo rule allowed command membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_allowcmd_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .absent_log = "[DEBUG] Warning! Sudo rule allowed command membership does not exist",
                .present_log = "[DEBUG] Read freeipa sudo rule allowed command membership",
                .delete_log = "[DEBUG] Delete freeipa sudo rule allowed command membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudo_rule_allowcmd_membership",
                .delete_error = "Error delete freeipa sudo rule allowed command membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddAllowCommand, {&Add::Sudocmd, &Add::Sudocmdgroup}),
                   .remove = BindChange(&Client::SudoruleRemoveAllowCommand, {&Remove::Sudocmd, &Remove::Sudocmdgroup}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::MemberallowcmdSudocmd}, {&Sudorule::MemberallowcmdSudocmdgroup}})},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
