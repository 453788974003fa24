// "freeipa_host_hostgroup_membership": a host or host group in a host group.
#include "quillmoss/freeipa/membership_bind.h"

namespace quillmoss::legacyipa {

// A host group can be the container and the member here. The "hostgroup" kind therefore means the
// nested group, and the Hostgroup field of the add and remove options carries that member, not the
// group being changed.
MembershipType HostHostgroupMembership() {
  using ::freeipa::Client;
  using ::freeipa::Hostgroup;
  using O = ::freeipa::HostgroupFindOptionalArgs;
  // Unlike the HBAC memberships, the read is a search: the Host and Hostgroup options of
  // hostgroup_find select groups by their members, and `read_is_find` marks the command as such.
  // `show` is bound as well and gives access to the member lists of one group. All these lists
  // keep the order host, then host group. The kinds carry no log text of their own, since a single
  // `absent_log` covers a missing group and a missing member alike.
  return {
      .type = "freeipa_host_hostgroup_membership",
      .kinds = {{"host", "h", "Host to add"}, {"hostgroup", "hg", "HostGroup to add"}},
      .texts = {.name_description = "Group name",
                .parse_error = "Unable to determine host membership ID ",
                .create_log = "[DEBUG] Creating freeipa host group membership",
                .create_error = "Error creating freeipa host group membership",
                .read_log = "[DEBUG] Read freeipa host group membership",
                .read_parse_error = "Error parsing ID of freeipa_host_group_membership",
                .read_error = "Error find freeipa host group membership",
                .absent_log = "[DEBUG] Warning! Hostgroup or Host membership not exist",
                .delete_log = "[DEBUG] Delete freeipa host group membership",
                .delete_parse_error = "Error parsing ID of freeipa_host_group_membership",
                .delete_error = "Error delete freeipa host group membership",
                .delete_gone_log = "[DEBUG] Hostgroup not found"},
      .commands = {.add = BindChange(&Client::HostgroupAddMember,
                                     {&::freeipa::HostgroupAddMemberOptionalArgs::Host,
                                      &::freeipa::HostgroupAddMemberOptionalArgs::Hostgroup}),
                   .remove = BindChange(&Client::HostgroupRemoveMember,
                                        {&::freeipa::HostgroupRemoveMemberOptionalArgs::Host,
                                         &::freeipa::HostgroupRemoveMemberOptionalArgs::Hostgroup}),
                   .read = BindFind(&Client::HostgroupFind, {&O::Host, &O::Hostgroup}),
                   .read_is_find = true,
                   .show = BindShow(&Client::HostgroupShow,
                                    std::vector<std::vector<MemberList<Hostgroup>>>{{&Hostgroup::MemberHost},
                                                                                    {&Hostgroup::MemberHostgroup}})},
      .read_parses_first = true,
  };
}

}  // namespace quillmoss::legacyipa
