// "freeipa_hbac_policy_service_membership": an HBAC service or service group of an HBAC policy.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Returns the table for services and service groups of a policy. The configured kinds are called
// "service" and "servicegroup", but the FreeIPA fields are Hbacsvc and Hbacsvcgroup, so the match
// between them rests on list order and not on the names.
MembershipType HBACPolicyServiceMembership() {
  using ::freeipa::Client;
  using ::freeipa::Hbacrule;
  // Taking "servicegroup" as an example: it is entry 1 of `kinds`, so adding fills Hbacsvcgroup,
  // removing fills the field of that name in the remove arguments, and reading looks in
  // MemberserviceHbacsvcgroup. A further kind would need an entry at the same position in each of
  // these lists.
  return {
      .type = "freeipa_hbac_policy_service_membership",
      .kinds = {{"service", "s", "Service name the policy is applied to", "[DEBUG] Warning! Service membership does not exist"}, {"servicegroup", "sg", "Service group name the policy is applied to", "[DEBUG] Warning! Servicegroup membership does not exist"}},
      .texts = {.name_description = "HBAC policy name",
                .parse_error = "Unable to determine service membership ID ",
                .create_log = "[DEBUG] Creating freeipa HBAC policy service membership",
                .create_error = "Error creating freeipa HBAC policy service membership",
                .read_log = "[DEBUG] Read freeipa HBAC policy service membership",
                .read_error = "Error reading freeipa HBAC policy",
                .parent_gone_log = "[DEBUG] HBAC policy not found",
                .delete_log = "[DEBUG] Delete freeipa HBAC policy service membership",
                .delete_error = "Error delete freeipa HBAC policy service membership",
                .delete_gone_log = "[DEBUG] HBAC policy not found"},
      .commands = {.add = BindChange(&Client::HbacruleAddService, {&::freeipa::HbacruleAddServiceOptionalArgs::Hbacsvc,
                                                                &::freeipa::HbacruleAddServiceOptionalArgs::Hbacsvcgroup}),
                   .remove = BindChange(&Client::HbacruleRemoveService,
                                        {&::freeipa::HbacruleRemoveServiceOptionalArgs::Hbacsvc,
                                         &::freeipa::HbacruleRemoveServiceOptionalArgs::Hbacsvcgroup}),
                   .read = BindShow(&Client::HbacruleShow, std::vector<std::vector<MemberList<Hbacrule>>>{
                                                               {&Hbacrule::MemberserviceHbacsvc}, {&Hbacrule::MemberserviceHbacsvcgroup}})},
      .unchecked_parse = true,
      .parent_gone_clears_members = true,
  };
}

}  // namespace quillmoss::legacyipa
