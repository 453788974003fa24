// "freeipa_sudo_rule_host_membership": a host or host group a sudo rule applies to.
#include "freeipa/sudo_external_hosts.h"
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Builds the description of a membership that applies a sudo rule to a host or a host group.
// Beyond the usual kinds, texts and calls, it deals with external hosts, which FreeIPA keeps by
// name on the rule when it has no host entry for them. These sit in a list of their own, so
// reading and removing both need extra settings for them.
MembershipType SudoRuleHostMembership() {
  using ::freeipa::Client;
  using ::freeipa::Sudorule;
  using Add = ::freeipa::SudoruleAddHostOptionalArgs;
  using Remove = ::freeipa::SudoruleRemoveHostOptionalArgs;
  // The outer read list follows `kinds`, and the inner one holds each place a member of that kind
  // may be. A host "db1" counts as present if it is in `MemberhostHost` or in `Externalhost`;
  // without the second, an external host would look absent after its create. Host groups have one
  // list only. `external_attributes` goes by kind as well, with "externalhost" in the place of the
  // host.
  return {
      .type = "freeipa_sudo_rule_host_membership",
      .kinds = {{"host", "srh", "Host to add to the sudo rule"}, {"hostgroup", "srhg", "Hostgroup to add to the sudo rule"}},
      .texts = {.name_description = "Sudo rule name",
                .parse_error = "Unable to determine sudo rule host membership ID ",
                .create_log = "[DEBUG] Creating freeipa sudo rule host membership",
                .create_error = "Error creating freeipa sudo rule host membership",
                .read_log = "[DEBUG] Read freeipa sudo rule host membership",
                .read_parse_error = "Error parsing ID of freeipa_sudo_rule_host_membership",
                .read_error = "Error reading freeipa sudo rule",
                .parent_gone_log = "[DEBUG] Sudo rule not found",
                .absent_log = "[DEBUG] Warning! Sudo rule host membership does not exist",
                .present_log = "[DEBUG] Read freeipa sudo rule host membership",
                .delete_log = "[DEBUG] Delete freeipa sudo rule host membership",
                .delete_parse_error = "Error parsing ID of freeipa_rule_host_membership",
                .delete_error = "Error delete freeipa sudo rule host membership",
                .delete_gone_log = "[DEBUG] Sudo rule not found"},
      .commands = {.add = BindChange(&Client::SudoruleAddHost, {&Add::Host, &Add::Hostgroup}),
                   .remove = BindChange(&Client::SudoruleRemoveHost, {&Remove::Host, &Remove::Hostgroup}),
                   .read = BindShow(&Client::SudoruleShow, std::vector<std::vector<MemberList<Sudorule>>>{{&Sudorule::MemberhostHost, &Sudorule::Externalhost}, {&Sudorule::MemberhostHostgroup}}),
                   .remove_external_hosts = ::freeipa::RemoveSudoExternalHosts,
                   .keeps_external = true,
                   .external_attributes = {"externalhost", ""}},
      .absent_clears_name = true,
  };
}

}  // namespace quillmoss::legacyipa
