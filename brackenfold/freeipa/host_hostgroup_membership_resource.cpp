// freeipa_host_hostgroup_membership: hosts and host groups as members of one
// host group (hostgroup_add_member, hostgroup_remove_member, hostgroup_show).
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/membership.h"

namespace brackenfold {

namespace {

// Describes the membership type as data; NewMembershipResource() supplies the behaviour.
// Identifiers are built from the codes: host group db in web is web/hg/db, and the list form with
// identifier x is web/m/x, or web/m/ when no identifier is given. The kinds and the binding rows
// both run host first, then hostgroup, and must stay in step because only their position links
// them.
MembershipType HostGroupMembership() {
  using F = KindBinding<freeipa::HostgroupAddMemberOptionalArgs, freeipa::HostgroupRemoveMemberOptionalArgs,
                        freeipa::Hostgroup>;
  // Designated initializers have to follow the order in which the fields are declared, so a new
  // entry can't go just anywhere. not_the_parent is set for hostgroup alone, since a host can't be
  // the group it joins: creating web with hostgroups db and web is refused before any request is
  // sent. With kParentHoldsNone, a read drops the list form from the state once the group has no
  // members left. Deleting goes by the identifier, so a malformed one fails without sending a
  // removal.
  return {
      .suffix = "_host_hostgroup_membership",
      .list_code = "m",
      .kinds =
          {
              {.single = "host",
               .code = "h",
               .list = "hosts",
               .ipa_kind = "host",
               .single_description = "**deprecated** Host to add. Will be replaced by hosts.",
               .list_description = "Hosts to add as hostgroup members",
               .log_word = "member hosts"},
              {.single = "hostgroup",
               .code = "hg",
               .list = "hostgroups",
               .ipa_kind = "hostgroup",
               .single_description = "**deprecated** Hostgroup to add. Will be replaced by hostgroups.",
               .list_description = "Hostgroups to add as hostgroup members",
               .log_word = "member hostgroups",
               .not_the_parent = true},
          },
      .list_drop = ListDropRule::kParentHoldsNone,
      .delete_source = DeleteMemberSource::kIdentifier,
      .texts =
          {
              .resource_description = "FreeIPA Host Hostgroup Membership resource",
              .name_description = "Hostgroup name",
              .identifier_description =
                  "Unique identifier to differentiate multiple hostgroup membership resources on the same "
                  "hostgroup. Manadatory for using hosts/hostgroups configurations.",
              .id_what = "host group membership",
              .parent_what = "host group name",
              .create_error = "Error creating freeipa hostgroup membership",
              .remove_error = "Error removing freeipa hostgroup membership",
              .read_error = "Error reading information on freeipa hostgroup",
              .delete_error = "Error remove hostgroup membership",
              .parse_summary = "State Error",
              .parse_error = "Unable to parse resource",
              .log_noun = "hostgroup membership",
              .parent_gone_log = "[DEBUG] Hostgroup not found",
              .errors_name_the_id = true,
          },
      .commands = BindMemberCommands(
          &freeipa::Client::HostgroupAddMember, &freeipa::Client::HostgroupRemoveMember,
          &freeipa::Client::HostgroupShow,
          std::vector<F>{
              {&freeipa::HostgroupAddMemberOptionalArgs::Host, &freeipa::HostgroupRemoveMemberOptionalArgs::Host,
               &freeipa::Hostgroup::MemberHost},
              {&freeipa::HostgroupAddMemberOptionalArgs::Hostgroup,
               &freeipa::HostgroupRemoveMemberOptionalArgs::Hostgroup, &freeipa::Hostgroup::MemberHostgroup},
          }),
  };
}

}  // namespace

std::unique_ptr<fw::Resource> NewHostGroupMembershipResource() {
  // The description is built afresh for each resource, so no two share it.
  return NewMembershipResource(HostGroupMembership());
}

}  // namespace brackenfold
