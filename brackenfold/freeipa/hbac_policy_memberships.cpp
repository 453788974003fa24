// freeipa_hbac_policy_{user,host,service}_membership: users, hosts and HBAC
// services of one HBAC rule (hbacrule_add_*, hbacrule_remove_*,
// hbacrule_show).
#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/policy_membership_types.h"

namespace brackenfold {

namespace {

using freeipa::Client;
using freeipa::Hbacrule;

// What the three share; each fills its kinds, texts and commands.
MembershipType HbacRow(std::string_view suffix, std::string_view list_code, MemberKinds kinds,
                       MembershipTexts texts, MembershipCommands commands) {
  // texts is a by-value copy, so the five assignments change this row alone. They also replace
  // whatever a caller has put in these fields.
  texts.name_description = "HBAC policy name";
  // Names the first part of an identifier in the message about a malformed one, which asks for the
  // parent name, a code, and the member or identifier, separated by slashes.
  texts.parent_what = "HBAC policy name";
  texts.read_error = "Error reading freeipa hbac policy";
  texts.parse_summary = "Client Error";
  texts.parent_gone_log = "[DEBUG] Hbac policy not found";
  // All three HBAC types share one drop rule and one delete source, and both differ from the host
  // group membership, which uses kParentHoldsNone and kIdentifier. A change to either value here
  // therefore reaches the user, host and service memberships together. kinds and commands are
  // moved because this function owns its copies.
  return {.suffix = suffix,
          .list_code = list_code,
          .kinds = std::move(kinds),
          .list_drop = ListDropRule::kNever,
          .delete_source = DeleteMemberSource::kSingleAttribute,
          .texts = texts,
          .commands = std::move(commands)};
}

}  // namespace

// Users and user groups of a rule go through one pair of commands, hbacrule_add_user and
// hbacrule_remove_user, with a separate option field for each kind. Each binding row names three
// places for one kind: the option that carries names to add, the option that carries names to
// remove, and the field of the shown rule that lists the current members.
std::unique_ptr<fw::Resource> NewHbacPolicyUserMembershipResource() {
  using F = KindBinding<freeipa::HbacruleAddUserOptionalArgs, freeipa::HbacruleRemoveUserOptionalArgs, Hbacrule>;
  // The order of the kinds must match the order of the binding rows at the end: user first, group
  // second. The rows hold only member pointers and no kind name, so position is the only link, and
  // swapping one side alone would send user names as groups. The codes become part of the stored
  // identifier: user alice on rule web is web/u/alice, while the list form with identifier x is
  // web/mu/x. Changing a code would leave identifiers already in state unreadable.
  return NewMembershipResource(HbacRow(
      "_hbac_policy_user_membership", "mu",
      {{.single = "user",
        .code = "u",
        .list = "users",
        .ipa_kind = "user",
        .single_description = "**deprecated** User FDQN the policy is applied to",
        .list_description = "List of user FQDNs to add to the HBAC policy",
        .log_word = "member",
        .member_gone_log = "[DEBUG] HBAC policy user membership does not exist"},
       {.single = "group",
        .code = "g",
        .list = "groups",
        .ipa_kind = "group",
        .single_description = "**deprecated** User group to add to the HBAC policy",
        .list_description = "List of user groups to add to the HBAC policy",
        .log_word = "group member",
        .member_gone_log = "[DEBUG] HBAC policy user group membership does not exist"}},
      {.resource_description = "FreeIPA HBAC policy user membership resource",
       .identifier_description = "Unique identifier to differentiate multiple HBAC policy user membership resources "
                                 "on the same HBAC policy. Manadatory for using users/groups configurations.",
       .id_what = "user membership",
       .create_error = "Error creating freeipa hbac policy user membership",
       .remove_error = "Error removing freeipa hbac policy user membership",
       .delete_error = "Error delete freeipa hbac policy user membership",
       .parse_error = "Error parsing ID of freeipa_hbac_policy_user_membership",
       .log_noun = "hbac policy user"},
      BindMemberCommands(&Client::HbacruleAddUser, &Client::HbacruleRemoveUser, &Client::HbacruleShow,
                         std::vector<F>{{&freeipa::HbacruleAddUserOptionalArgs::User,
                                         &freeipa::HbacruleRemoveUserOptionalArgs::User, &Hbacrule::MemberuserUser},
                                        {&freeipa::HbacruleAddUserOptionalArgs::Group,
                                         &freeipa::HbacruleRemoveUserOptionalArgs::Group,
                                         &Hbacrule::MemberuserGroup}})));
}

// Same shape as the user membership, but on the host side of the rule, with its own commands and
// option types. That is why F is declared anew in each factory: a binding made for one command's
// options does not fit another's.
std::unique_ptr<fw::Resource> NewHbacPolicyHostMembershipResource() {
  using F = KindBinding<freeipa::HbacruleAddHostOptionalArgs, freeipa::HbacruleRemoveHostOptionalArgs, Hbacrule>;
  // The codes h and hg are also those of the host group membership; only the list code differs, mh
  // here and m there. An identifier such as web/h/a.example.test thus does not tell which resource
  // type it belongs to. Hosts come before host groups in both the kinds and the binding rows.
  return NewMembershipResource(HbacRow(
      "_hbac_policy_host_membership", "mh",
      {{.single = "host",
        .code = "h",
        .list = "hosts",
        .ipa_kind = "host",
        .single_description = "**deprecated** Host to add to the HBAC policy",
        .list_description = "List of hosts to add to the HBAC policy",
        .log_word = "member",
        .member_gone_log = "[DEBUG] HBAC policy host membership does not exist"},
       {.single = "hostgroup",
        .code = "hg",
        .list = "hostgroups",
        .ipa_kind = "hostgroup",
        .single_description = "**deprecated** Hostgroup to add to the HBAC policy",
        .list_description = "List of hostgroups to add to the HBAC policy",
        .log_word = "group member",
        .member_gone_log = "[DEBUG] HBAC policy host group membership does not exist"}},
      {.resource_description = "FreeIPA HBAC policy host membership resource",
       .identifier_description = "Unique identifier to differentiate multiple HBAC policy host membership resources "
                                 "on the same HBAC policy. Manadatory for using hosts/hostgroups configurations.",
       .id_what = "host membership",
       .create_error = "Error creating freeipa hbac policy host membership",
       .remove_error = "Error removing freeipa hbac policy host membership",
       .delete_error = "Error delete freeipa hbac policy host membership",
       .parse_error = "Error parsing ID of freeipa_hbac_policy_host_membership",
       .log_noun = "hbac policy host"},
      BindMemberCommands(&Client::HbacruleAddHost, &Client::HbacruleRemoveHost, &Client::HbacruleShow,
                         std::vector<F>{{&freeipa::HbacruleAddHostOptionalArgs::Host,
                                         &freeipa::HbacruleRemoveHostOptionalArgs::Host, &Hbacrule::MemberhostHost},
                                        {&freeipa::HbacruleAddHostOptionalArgs::Hostgroup,
                                         &freeipa::HbacruleRemoveHostOptionalArgs::Hostgroup,
                                         &Hbacrule::MemberhostHostgroup}})));
}

// The services meant here are FreeIPA's HBAC service entries, such as sshd, which are matched
// against the PAM service name. They are not the Kerberos service principals that FreeIPA manages
// under the plain name service.
std::unique_ptr<fw::Resource> NewHbacPolicyServiceMembershipResource() {
  using F =
      KindBinding<freeipa::HbacruleAddServiceOptionalArgs, freeipa::HbacruleRemoveServiceOptionalArgs, Hbacrule>;
  // Here the attribute names and FreeIPA's own kind names part ways: service is hbacsvc and
  // servicegroup is hbacsvcgroup, whereas the user and host types use one word for both. single
  // and list are what a configuration spells, so they can't be exchanged for ipa_kind. The pairing
  // by position holds here too, services first and service groups second.
  return NewMembershipResource(HbacRow(
      "_hbac_policy_service_membership", "ms",
      {{.single = "service",
        .code = "s",
        .list = "services",
        .ipa_kind = "hbacsvc",
        .single_description = "**deprecated** Service name the policy is applied t",
        .list_description = "List of service name the policy is applied t",
        .log_word = "member",
        .member_gone_log = "[DEBUG] HBAC policy service membership does not exist"},
       {.single = "servicegroup",
        .code = "sg",
        .list = "servicegroups",
        .ipa_kind = "hbacsvcgroup",
        .single_description = "**deprecated** Service group name the policy is applied to",
        .list_description = "List of service group name the policy is applied to",
        .log_word = "member",
        .member_gone_log = "[DEBUG] HBAC policy service group membership does not exist"}},
      {.resource_description = "FreeIPA HBAC policy service membership resource",
       .identifier_description =
           "Unique identifier to differentiate multiple HBAC policy service membership resources on the same HBAC "
           "policy. Manadatory for using services/servicegroups configurations.",
       .id_what = "service membership",
       .create_error = "Error creating freeipa hbac policy service membership",
       .remove_error = "Error removing freeipa hbac policy service membership",
       .delete_error = "Error delete freeipa hbac policy servie membership",
       .parse_error = "Error parsing ID of freeipa_hbac_policy_service_membership",
       .log_noun = "hbac policy service"},
      BindMemberCommands(&Client::HbacruleAddService, &Client::HbacruleRemoveService, &Client::HbacruleShow,
                         std::vector<F>{{&freeipa::HbacruleAddServiceOptionalArgs::Hbacsvc,
                                         &freeipa::HbacruleRemoveServiceOptionalArgs::Hbacsvc,
                                         &Hbacrule::MemberserviceHbacsvc},
                                        {&freeipa::HbacruleAddServiceOptionalArgs::Hbacsvcgroup,
                                         &freeipa::HbacruleRemoveServiceOptionalArgs::Hbacsvcgroup,
                                         &Hbacrule::MemberserviceHbacsvcgroup}})));
}

}  // namespace brackenfold
