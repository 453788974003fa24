// "freeipa_sudo_rule_runasuser_membership": a user a sudo rule's commands may run as.
#include "freeipa/sudo_external_hosts.h"
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Describes a single run-as user of a sudo rule as data: one kind, its messages, and the client
// calls that add, remove and show it. The calls are bound as member pointers without a client, so
// building the value contacts no server. A user can sit on the rule in either of two lists, one
// for FreeIPA users and one for external users, and the read is given both.
MembershipType SudoRuleRunAsUserMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddRunasuserOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveRunasuserOptionalArgs;
  // These are designated initializers, so entries must keep the order in which MembershipType and
  // its nested records declare their members; one put out of order does not compile. Both read
  // lists belong to the same kind, hence one inner pair of braces: dropping Ipasudorunasextuser
  // would leave the read without the list that holds external users.
  return {
      .type = "freeipa_sudo_rule_runasuser_membership",
      .kinds = {{"runasuser", "srrau", "Run As User to add to the sudo rule. Can be an external user (local user of ipa clients)"}},
      // Its read writes no log line.
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule runasuser membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule runasuser membership",
                .create_error = "Error creating freeipa sudo rule runasuser membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_runasuser_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .delete_log = "[DEBUG] Delete freeipa sudo rule runasuser membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudo_rule_runasuser_membership",
                .delete_error = "Error delete freeipa sudo rule runasuser membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddRunasuser, {&Add::User}),
                   .remove = BindChange(&Client::SudoruleRemoveRunasuser, {&Remove::User}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::IpasudorunasUser, &Sudorule::Ipasudorunasextuser}}),
                   .keeps_external = true,
                   .external_attributes = {"ipasudorunasextuser"},
                   .remove_external_values = ::freeipa::RemoveSudoExternalValues},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
