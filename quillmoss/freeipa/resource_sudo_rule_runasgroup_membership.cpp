// "freeipa_sudo_rule_runasgroup_membership": a group a sudo rule's commands may run as.
#include "freeipa/sudo_external_hosts.h"
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Builds the description that ties a sudo rule to one run-as group: the texts, the add and remove
// commands, and the read that looks the group up on the rule. No request goes out here: the
// binders get pointers to client methods and no client, so the returned value only says which call
// to make and which argument carries the group. Add and remove each fill their own Group argument,
// while the read goes through the rule's own show command.
MembershipType SudoRuleRunAsGroupMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddRunasgroupOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveRunasgroupOptionalArgs;
  // The one kind has one entry in each list below, so the read's outer braces hold a single inner
  // list. That list names two places: groups FreeIPA knows and external ones. Written as {{a},
  // {b}} it would describe two kinds instead. The external attribute is the text name of the
  // second place and must stay in step with it.
  return {
      .type = "freeipa_sudo_rule_runasgroup_membership",
      .kinds = {{"runasgroup", "srraug", "Run As Group to add to the sudo rule. Can be an external group (local group of ipa clients)"}},
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule runasgroup membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule runasgroup membership",
                .create_error = "Error creating freeipa sudo rule runasgroup membership",
                .read_log = "[DEBUG] Read freeipa sudo rule runasgroup membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_runasgroup_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .absent_log = "[DEBUG] Warning! Sudo rule runasgroup membership does not exist",
                .present_log = "[DEBUG] Read freeipa sudo rule runasgroup membership",
                .delete_log = "[DEBUG] Delete freeipa sudo rule runasgroup membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudo_rule_runasgroup_membership",
                .delete_error = "Error delete freeipa sudo rule runasgroup membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddRunasgroup, {&Add::Group}),
                   .remove = BindChange(&Client::SudoruleRemoveRunasgroup, {&Remove::Group}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::IpasudorunasgroupGroup, &Sudorule::Ipasudorunasextgroup}}),
                   .keeps_external = true,
                   .external_attributes = {"ipasudorunasextgroup"},
                   .remove_external_values = ::freeipa::RemoveSudoExternalValues},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
