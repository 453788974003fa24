// freeipa_user_group_membership: users, groups and external members of one
// user group (group_add_member, group_remove_member, group_show).
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/membership.h"

namespace brackenfold {

namespace {

// Returns plain data; nothing here calls FreeIPA. The entries of kinds and the bindings handed to
// BindMemberCommands stand in the same order: user, group, external member. A binding carries no
// key, only three member pointers: the add option, the remove option and the list in the Group
// entity. So add, drop or move a kind in both places together. Were external_member moved to the
// front of kinds alone, the first kind would be external members while the first binding still
// named the User options, and the code would still compile.
MembershipType UserGroupMembership() {
  using F = KindBinding<freeipa::GroupAddMemberOptionalArgs, freeipa::GroupRemoveMemberOptionalArgs, freeipa::Group>;
  // Designated initialisers must follow the order in which MembershipType declares its fields, and
  // a field left out takes its default: only group sets not_the_parent, and only external_member
  // sets exact_text_hint. Two kinds share the ipa_kind "group", so that word alone does not tell a
  // refused group from a refused external member. The Group entity does keep them apart, in
  // MemberGroup and Ipaexternalmember.
  return {
      .suffix = "_user_group_membership",
      .list_code = "m",
      .kinds =
          {
              {.single = "user",
               .code = "u",
               .list = "users",
               .ipa_kind = "user",
               .single_description = "**deprecated** User to add. Will be replaced by users.",
               .list_description = "Users to add as group members",
               .log_word = "member users"},
              {.single = "group",
               .code = "g",
               .list = "groups",
               .ipa_kind = "group",
               .single_description = "**deprecated** User group to add. Will be replaced by groups.",
               .list_description = "User groups to add as group members",
               .log_word = "member groups",
               .not_the_parent = true},
              {.single = "external_member",
               .code = "e",
               .list = "external_members",
               // FreeIPA reports refused external members as groups.
               .ipa_kind = "group",
               .single_description = "**deprecated** External member to add. name must refer to an external group. "
                                     "(Requires a valid AD Trust configuration).. Will be replaced by "
                                     "external_members.",
               .list_description = "External members to add as group members. name must refer to an external "
                                   "group. (Requires a valid AD Trust configuration).",
               .log_word = "external member",
               .exact_text_hint = "external member is not using the correct format. Use the lowercase upn format "
                                  "(ie: 'domain users@ad.example.test'): "},
          },
      .list_drop = ListDropRule::kParentHoldsNone,
      .delete_source = DeleteMemberSource::kIdentifier,
      .texts =
          {
              .resource_description = "FreeIPA User Group Membership resource",
              .name_description = "Group name",
              .identifier_description =
                  "Unique identifier to differentiate multiple user group membership resources on the same group. "
                  "Manadatory for using users/groups/external_members configurations.",
              .id_what = "user membership",
              .parent_what = "group name",
              .create_error = "Error creating freeipa user group membership",
              .remove_error = "Error removing freeipa user group membership",
              .read_error = "Error reading information on freeipa user group",
              .delete_error = "Error remove user group membership",
              .parse_summary = "State Error",
              .parse_error = "Unable to parse resource",
              .log_noun = "user group membership",
              .parent_gone_log = "[DEBUG] User group not found",
              .errors_name_the_id = true,
          },
      .commands = BindMemberCommands(
          &freeipa::Client::GroupAddMember, &freeipa::Client::GroupRemoveMember, &freeipa::Client::GroupShow,
          std::vector<F>{
              {&freeipa::GroupAddMemberOptionalArgs::User, &freeipa::GroupRemoveMemberOptionalArgs::User,
               &freeipa::Group::MemberUser},
              {&freeipa::GroupAddMemberOptionalArgs::Group, &freeipa::GroupRemoveMemberOptionalArgs::Group,
               &freeipa::Group::MemberGroup},
              {&freeipa::GroupAddMemberOptionalArgs::Ipaexternalmember,
               &freeipa::GroupRemoveMemberOptionalArgs::Ipaexternalmember, &freeipa::Group::Ipaexternalmember},
          }),
  };
}

}  // namespace

// The one function here that is visible outside the unnamed namespace; the caller owns the
// resource it returns.
std::unique_ptr<fw::Resource> NewUserGroupMembershipResource() {
  // The description is built anew on each call and passed as a temporary, so no static or shared
  // copy of it is kept here.
  return NewMembershipResource(UserGroupMembership());
}

}  // namespace brackenfold
