// "freeipa_hbac_policy_user_membership": a user or user group an HBAC policy applies to.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Returns the table for users and user groups of a policy. Membership is read by showing the whole
// rule and looking into its member lists, so one command serves both kinds and no search is
// involved.
MembershipType HBACPolicyUserMembership() {
  using ::freeipa::Client;
  using ::freeipa::Hbacrule;
  // The read has two different ways to find nothing, each with its own log text: the one in
  // `kinds` is for a user or group no longer in the rule, while `parent_gone_log` is for the rule
  // itself being gone. The lists follow the order user, then group, throughout.
  return {
      .type = "freeipa_hbac_policy_user_membership",
      .kinds = {{"user", "u", "User FDQN the policy is applied to", "[DEBUG] Warning! User membership does not exist"}, {"group", "g", "Group the policy is applied to", "[DEBUG] Warning! Group membership does not exist"}},
      .texts = {.name_description = "HBAC policy name",
                .parse_error = "Unable to determine user membership ID ",
                .create_log = "[DEBUG] Creating freeipa HBAC policy user membership",
                .create_error = "Error creating freeipa HBAC policy user membership",
                .read_log = "[DEBUG] Read freeipa HBAC policy user membership",
                .read_error = "Error reading freeipa HBAC policy",
                .parent_gone_log = "[DEBUG] HBAC policy not found",
                .delete_log = "[DEBUG] Delete freeipa HBAC policy user membership",
                .delete_error = "Error delete freeipa HBAC policy user membership",
                .delete_gone_log = "[DEBUG] HBAC policy not found"},
      .commands = {.add = BindChange(&Client::HbacruleAddUser, {&::freeipa::HbacruleAddUserOptionalArgs::User,
                                                                &::freeipa::HbacruleAddUserOptionalArgs::Group}),
                   .remove = BindChange(&Client::HbacruleRemoveUser,
                                        {&::freeipa::HbacruleRemoveUserOptionalArgs::User,
                                         &::freeipa::HbacruleRemoveUserOptionalArgs::Group}),
                   .read = BindShow(&Client::HbacruleShow, std::vector<std::vector<MemberList<Hbacrule>>>{
                                                               {&Hbacrule::MemberuserUser}, {&Hbacrule::MemberuserGroup}})},
      .unchecked_parse = true,
      .parent_gone_clears_members = true,
  };
}

}  // namespace quillmoss::legacyipa
