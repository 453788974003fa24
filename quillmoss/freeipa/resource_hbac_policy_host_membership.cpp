// "freeipa_hbac_policy_host_membership": a host or host group an HBAC policy applies to.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Describes the membership as data and does no work itself: the shared membership code gets the
// commands, texts and switches from the returned value. A host and a host group go through the
// same add and remove commands and differ only in which option field carries the name.
MembershipType HBACPolicyHostMembership() {
  using ::freeipa::Client;
  using ::freeipa::Hbacrule;
  // Position is what ties the lists together. Entry 0 is the host and entry 1 the host group in
  // `kinds`, in the add and remove fields and in the member lists of the read. Reordering one list
  // alone would, for example, send a host's name as a host group.
  return {
      .type = "freeipa_hbac_policy_host_membership",
      .kinds = {{"host", "h", "Host FDQN the policy is applied to", "[DEBUG] Warning! Host membership does not exist"}, {"hostgroup", "hg", "Hostgroup the policy is applied to", "[DEBUG] Warning! Hostgroup membership does not exist"}},
      .texts = {.name_description = "HBAC policy name",
                .parse_error = "Unable to determine host membership ID ",
                .create_log = "[DEBUG] Creating freeipa HBAC policy host membership",
                .create_error = "Error creating freeipa HBAC policy host membership",
                .read_log = "[DEBUG] Read freeipa HBAC policy host membership",
                .read_error = "Error reading freeipa HBAC policy",
                .parent_gone_log = "[DEBUG] HBAC policy not found",
                .delete_log = "[DEBUG] Delete freeipa HBAC policy host membership",
                .delete_error = "Error delete freeipa HBAC policy host membership",
                .delete_gone_log = "[DEBUG] HBAC policy not found"},
      .commands = {.add = BindChange(&Client::HbacruleAddHost, {&::freeipa::HbacruleAddHostOptionalArgs::Host,
                                                                &::freeipa::HbacruleAddHostOptionalArgs::Hostgroup}),
                   .remove = BindChange(&Client::HbacruleRemoveHost,
                                        {&::freeipa::HbacruleRemoveHostOptionalArgs::Host,
                                         &::freeipa::HbacruleRemoveHostOptionalArgs::Hostgroup}),
                   .read = BindShow(&Client::HbacruleShow, std::vector<std::vector<MemberList<Hbacrule>>>{
                                                               {&Hbacrule::MemberhostHost}, {&Hbacrule::MemberhostHostgroup}})},
      .unchecked_parse = true,
      .parent_gone_clears_members = true,
  };
}

}  // namespace quillmoss::legacyipa
