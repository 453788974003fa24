// "freeipa_user_group_membership": a user or user group in a user group.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// Describes the membership of a user or a group in a user group, as texts plus bound add, remove
// and find calls. Each bound list follows the order of the kinds, user first and group second, so
// the same position picks the argument in all three. The read searches with the member as a filter
// instead of showing the group and looking through its member lists.
MembershipType UserGroupMembership() {
  using ::freeipa::Client;
  using O = ::freeipa::GroupFindOptionalArgs;
  // With a find, a missing group and a missing member look alike, as both give no matching group;
  // the absent message therefore names both. O::User and O::Group are search arguments, not lists
  // in a reply, so read_is_find must stay paired with BindFind.
  return {
      .type = "freeipa_user_group_membership",
      .kinds = {{"user", "u", "User to add"}, {"group", "g", "Group to add"}},
      .texts = {.name_description = "Group name",
                .parse_error = "Unable to determine user membership ID ",
                .create_log = "[DEBUG] Creating freeipa user group membership",
                .create_error = "Error creating freeipa user group membership",
                .read_log = "[DEBUG] Read freeipa user group membership",
                .read_parse_error = "Error parsing ID of freeipa_user_group_membership",
                .read_error = "Error find freeipa user group membership",
                .absent_log = "[DEBUG] Warning! Group or User membership not exist",
                .delete_log = "[DEBUG] Delete freeipa user group membership",
                .delete_parse_error = "Error parsing ID of freeipa_user_group_membership",
                .delete_error = "Error delete freeipa user group membership"},
      .commands = {.add = BindChange(&Client::GroupAddMember, {&::freeipa::GroupAddMemberOptionalArgs::User,
                                                               &::freeipa::GroupAddMemberOptionalArgs::Group}),
                   .remove = BindChange(&Client::GroupRemoveMember,
                                        {&::freeipa::GroupRemoveMemberOptionalArgs::User,
                                         &::freeipa::GroupRemoveMemberOptionalArgs::Group}),
                   .read = BindFind(&Client::GroupFind, {&O::User, &O::Group}),
                   .read_is_find = true},
      .read_parses_first = true,
  };
}

}  // namespace quillmoss::legacyipa
