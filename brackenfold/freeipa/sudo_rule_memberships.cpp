// freeipa_sudo_rule_{allowcmd,denycmd,host,user,runasuser,runasgroup}_membership:
// commands, hosts, users and run-as identities of one sudo rule
// (sudorule_add_*, sudorule_remove_*, sudorule_show).
#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/policy_membership_types.h"
#include "freeipa/sudo_external_hosts.h"

namespace brackenfold {

namespace {

using freeipa::Client;
using freeipa::Sudorule;

// What the six share; each fills its kinds, texts and commands.
MembershipType SudoRuleRow(std::string_view suffix, std::string_view list_code, MemberKinds kinds,
                           MembershipTexts texts, MembershipCommands commands,
                           ListDropRule list_drop = ListDropRule::kNever) {
  // These five texts are set after the caller's own and overwrite whatever it put there, so a
  // value given for one of them in a constructor below would be lost without a compile error.
  // `texts` is a by-value copy, so nothing outside this row changes. A type that needs its own
  // wording has to set it on the returned row, the way the deny type sets `narrowing`.
  texts.name_description = "Sudo rule name";
  texts.parent_what = "sudo rule name";
  texts.read_error = "Error reading freeipa sudo rule";
  texts.parse_summary = "Client Error";
  texts.parent_gone_log = "[DEBUG] Sudo rule not found";
  // Fields not named here keep the defaults of MembershipType, `narrowing` among them. Designated
  // initializers have to follow the order in which the struct declares its fields, so a new one
  // goes in at its declared place, not at the end. The codes callers pass are all distinct, for
  // lists (msrac, msrdc, msrh, msru, msrrau, msrraug) as well as for single members (srac, sracg,
  // srdc and so on); a new type needs its own.
  return {.suffix = suffix,
          .list_code = list_code,
          .kinds = std::move(kinds),
          .list_drop = list_drop,
          .delete_source = DeleteMemberSource::kSingleAttribute,
          .texts = texts,
          .commands = std::move(commands)};
}

// A rule's lists that keep external users or groups, which a delattr
// takes off where no remove reaches them.
MembershipCommands WithExternalValues(MembershipCommands commands) {
  // Set on top of what BindMemberCommands filled in, so the add, remove and show bindings stay as
  // they were. Taking and returning the commands by value lets a constructor wrap this around the
  // binding call inside its argument list. The user, run-as user and run-as group types go through
  // here; the host type sets a different hook, and the command types have no external values to
  // take off.
  commands.remove_external_values = freeipa::RemoveSudoExternalValues;
  return commands;
}

// Allowed and denied commands differ only in words and commands.
template <class AO, class RO, class AA, class AR, class RA, class RR>
MembershipCommands CommandBinding(freeipa::Result<AR> (Client::*add)(const AA*, const AO*) const,
                                  freeipa::Result<RR> (Client::*remove)(const RA*, const RO*) const,
                                  freeipa::OptionalTexts Sudorule::*commands,
                                  freeipa::OptionalTexts Sudorule::*groups) {
  using F = KindBinding<AO, RO, Sudorule>;
  // AO and RO are deduced from the two method pointers, so allow and deny can have separate
  // argument structs as long as both name their fields Sudocmd and Sudocmdgroup. A binding does
  // not say which kind it serves: commands come first and groups second, as in CommandKinds, and
  // the two lists have to stay in step. `commands` and `groups` have the same type, so a caller
  // that swaps them still compiles.
  return BindMemberCommands(add, remove, &Client::SudoruleShow,
                            std::vector<F>{{&AO::Sudocmd, &RO::Sudocmd, commands},
                                           {&AO::Sudocmdgroup, &RO::Sudocmdgroup, groups}});
}

// Being consteval, this runs at compile time: each argument has to be a constant, which the
// literals below are, and the result cannot own heap memory. All eight parameters are string
// views, so two arguments in the wrong order compile without a warning; check a new call against
// this list by eye.
consteval MemberKinds CommandKinds(std::string_view code, std::string_view group_code,
                                     std::string_view single_description, std::string_view list_description,
                                     std::string_view group_single_description,
                                     std::string_view group_list_description, std::string_view gone_log,
                                     std::string_view group_gone_log) {
  // Attribute names and FreeIPA kinds are fixed here because a command is the same object whether
  // a rule allows or denies it. What differs comes in as parameters: the allow type passes "srac"
  // for a single command and "sracg" for a single group, the deny type "srdc" and "srdcg".
  return {{.single = "sudocmd",
           .code = code,
           .list = "sudocmds",
           .ipa_kind = "sudocmd",
           .single_description = single_description,
           .list_description = list_description,
           .log_word = "member commands",
           .member_gone_log = gone_log},
          {.single = "sudocmd_group",
           .code = group_code,
           .list = "sudocmd_groups",
           .ipa_kind = "sudocmdgroup",
           .single_description = group_single_description,
           .list_description = group_list_description,
           .log_word = "member commands",
           .member_gone_log = group_gone_log}};
}

}  // namespace

// There is no class per type: the whole resource is the row built here, and NewMembershipResource
// supplies the behaviour. The allow and deny types also fill `update_add_error`, whose wording
// differs from their `create_error`; the other four leave it at its default. To change what this
// type reads or sends, change the bindings at the end; the texts only reach users and logs.
std::unique_ptr<fw::Resource> NewSudoRuleAllowCmdMembershipResource() {
  return NewMembershipResource(SudoRuleRow(
      "_sudo_rule_allowcmd_membership", "msrac",
      CommandKinds("srac", "sracg", "**deprecated** Sudo command to allow by the sudo rule",
                   "List of Sudo command to allow by the sudo rule",
                   "**deprecated** Sudo command group to allow by the sudo rule",
                   "List of sudo command group to allow by the sudo rule",
                   "[DEBUG] Sudo rule allowed command membership does not exist",
                   "[DEBUG] Sudo rule allowed command groupmembership does not exist"),
      {.resource_description = "FreeIPA Sudo rule allow command membership resource",
       .identifier_description =
           "Unique identifier to differentiate multiple sudo rule allowed membership resources on the same sudo "
           "rule. Manadatory for using sudocmds/sudocmd_groups configurations.",
       .id_what = "sudo rule allowed command membership",
       .create_error = "Error creating freeipa sudo rule allowed command membership",
       .update_add_error = "Error creating freeipa sudo rule allow command membership",
       .remove_error = "Error removing freeipa sudo rule allow command membership",
       .delete_error = "Error delete freeipa sudo allow command membership",
       .parse_error = "Error parsing ID of freeipa_sudorule_allowcmd_membership",
       .log_noun = "sudo command"},
      CommandBinding(&Client::SudoruleAddAllowCommand, &Client::SudoruleRemoveAllowCommand,
                     &Sudorule::MemberallowcmdSudocmd, &Sudorule::MemberallowcmdSudocmdgroup)));
}

// Mirrors the allow type with the deny commands and the rule's two deny lists. All four pointers
// in the CommandBinding call have to belong to the same side: the allow lists have the same type
// as the deny lists, so a mix would compile and then compare denied commands with allowed ones.
std::unique_ptr<fw::Resource> NewSudoRuleDenyCmdMembershipResource() {
  // The row is kept in a variable, unlike in the other constructors, because SudoRuleRow has no
  // parameter for `narrowing` and the field has to be set before the row is handed on.
  MembershipType row = SudoRuleRow(
      "_sudo_rule_denycmd_membership", "msrdc",
      CommandKinds("srdc", "srdcg", "**deprecated** Sudo command to deny by the sudo rule",
                   "List of Sudo command to deny by the sudo rule",
                   "**deprecated** Sudo command group to deny by the sudo rule",
                   "List of sudo command group to deny by the sudo rule",
                   "[DEBUG] Sudo rule denied command membership does not exist",
                   "[DEBUG] Sudo rule denied command membership does not exist"),
      {.resource_description = "FreeIPA Sudo rule deny command membership resource",
       .identifier_description =
           "Unique identifier to differentiate multiple sudo rule denied membership resources on the same sudo "
           "rule. Manadatory for using sudocmds/sudocmd_groups configurations.",
       .id_what = "sudo rule denied command membership",
       .create_error = "Error creating freeipa sudo rule denied command membership",
       .update_add_error = "Error creating freeipa sudo rule deny command membership",
       .remove_error = "Error removing freeipa sudo rule deny command membership",
       .delete_error = "Error delete freeipa sudo deny command membership",
       .parse_error = "Error parsing ID of freeipa_sudorule_denycmd_membership",
       .log_noun = "sudo command"},
      CommandBinding(&Client::SudoruleAddDenyCommand, &Client::SudoruleRemoveDenyCommand,
                     &Sudorule::MemberdenycmdSudocmd, &Sudorule::MemberdenycmdSudocmdgroup));
  // A denied command takes rights away, so here an add makes the rule stricter and a remove makes
  // it looser, the reverse of the other five types. When the list goes from {/bin/sh} to
  // {/bin/bash}, adding /bin/bash narrows what the rule grants and removing /bin/sh widens it.
  // Without this line the deny type would be treated like the types whose adds widen the rule.
  row.narrowing = Narrowing::kByAdding;
  return NewMembershipResource(std::move(row));
}

// Hosts and host groups of one rule. Only the host kind has a second, external list, so the
// commands are built in a variable first and get their own removal hook before they move into the
// row.
std::unique_ptr<fw::Resource> NewSudoRuleHostMembershipResource() {
  using AO = freeipa::SudoruleAddHostOptionalArgs;
  using RO = freeipa::SudoruleRemoveHostOptionalArgs;
  // FreeIPA keeps a host it has no entry for in `externalhost` instead of among the rule's member
  // hosts, so the host binding names both lists; with the first alone, such a host would look
  // absent after a successful add. The string repeats the server's name of the attribute the
  // pointer before it reads, and the two have to be changed together. Host groups have no such
  // list and stop after three fields.
  MembershipCommands commands =
      BindMemberCommands(&Client::SudoruleAddHost, &Client::SudoruleRemoveHost, &Client::SudoruleShow,
                         std::vector<KindBinding<AO, RO, Sudorule>>{
                             {&AO::Host, &RO::Host, &Sudorule::MemberhostHost, &Sudorule::Externalhost, "externalhost"},
                             {&AO::Hostgroup, &RO::Hostgroup, &Sudorule::MemberhostHostgroup}});
  // Host names have a removal function of their own, so this sets `remove_external_hosts` and not
  // the `remove_external_values` that WithExternalValues fills. It has to happen before `commands`
  // is moved from below.
  commands.remove_external_hosts = freeipa::RemoveSudoExternalHosts;
  return NewMembershipResource(SudoRuleRow(
      "_sudo_rule_host_membership", "msrh",
      {{.single = "host",
        .code = "srh",
        .list = "hosts",
        .ipa_kind = "host",
        .single_description = "**deprecated** Host to add to the sudo rule",
        .list_description = "List of hosts to add to the sudo rule",
        .log_word = "member",
        .member_gone_log = "[DEBUG] Sudo rule host membership does not exist"},
       {.single = "hostgroup",
        .code = "srhg",
        .list = "hostgroups",
        .ipa_kind = "hostgroup",
        .single_description = "**deprecated** Hostgroup to add to the sudo rule",
        .list_description = "List of hostgroups to add to the sudo rule",
        .log_word = "group member",
        .member_gone_log = "[DEBUG] Sudo rule host group membership does not exist"}},
      {.resource_description = "FreeIPA Sudo rule host membership resource",
       .identifier_description = "Unique identifier to differentiate multiple sudo rule host membership resources "
                                 "on the same sudo rule. Manadatory for using hosts/hostgroups configurations.",
       .id_what = "sudo rule host membership",
       .create_error = "Error creating freeipa sudo rule host membership",
       .remove_error = "Error removing freeipa sudo rule host membership",
       .delete_error = "Error delete freeipa sudo host membership",
       .parse_error = "Error parsing ID of freeipa_sudorule_host_membership",
       .log_noun = "sudo host"},
      std::move(commands)));
}

// Users and user groups of one rule. Both bindings point at the same `Externaluser` list, so a
// name found there does not show by itself whether it was given as a user or as a group; keep that
// in mind before changing either binding.
std::unique_ptr<fw::Resource> NewSudoRuleUserMembershipResource() {
  using AO = freeipa::SudoruleAddUserOptionalArgs;
  using RO = freeipa::SudoruleRemoveUserOptionalArgs;
  // The only type to pass a `list_drop` rule, kParentHoldsNone, as the last argument; the other
  // five fall back on SudoRuleRow's default, kNever.
  return NewMembershipResource(SudoRuleRow(
      "_sudo_rule_user_membership", "msru",
      {{.single = "user",
        .code = "sru",
        .list = "users",
        .ipa_kind = "user",
        .single_description = "**deprecated** User to add to the sudo rule",
        .list_description = "List of users to add to the sudo rule",
        .log_word = "member"},
       {.single = "group",
        .code = "srug",
        .list = "groups",
        .ipa_kind = "group",
        .single_description = "**deprecated** User group to add to the sudo rule",
        .list_description = "List of user groups to add to the sudo rule",
        .log_word = "group member"}},
      {.resource_description = "FreeIPA Sudo rule user membership resource",
       .identifier_description = "Unique identifier to differentiate multiple sudo rule user membership resources "
                                 "on the same sudo rule. Manadatory for using users/groups configurations.",
       .id_what = "sudo rule user membership",
       .create_error = "Error creating freeipa sudo rule user membership",
       .remove_error = "Error removing freeipa sudo rule user membership",
       .delete_error = "Error delete freeipa sudo user membership",
       .parse_error = "Error parsing ID of freeipa_sudorule_user_membership",
       .log_noun = "sudo user"},
      WithExternalValues(
          BindMemberCommands(&Client::SudoruleAddUser, &Client::SudoruleRemoveUser, &Client::SudoruleShow,
                             std::vector<KindBinding<AO, RO, Sudorule>>{
                                 {&AO::User, &RO::User, &Sudorule::MemberuserUser, &Sudorule::Externaluser,
                                  "externaluser"},
                                 {&AO::Group, &RO::Group, &Sudorule::MemberuserGroup, &Sudorule::Externaluser,
                                  "externaluser"}})),
      ListDropRule::kParentHoldsNone));
}

// The users a rule lets a command run as. The attribute is called `runasuser`, yet the FreeIPA
// kind and the argument field are plain user: the command, not the member's kind, carries the
// run-as role. Names FreeIPA does not know, such as a local account of a client, sit in
// `Ipasudorunasextuser`, apart from the external users who may invoke sudo.
std::unique_ptr<fw::Resource> NewSudoRuleRunAsUserMembershipResource() {
  using AO = freeipa::SudoruleAddRunasuserOptionalArgs;
  using RO = freeipa::SudoruleRemoveRunasuserOptionalArgs;
  // With a single kind, the row has one entry and one binding. It is the only kind here that sets
  // `none_held_reads_empty`.
  return NewMembershipResource(SudoRuleRow(
      "_sudo_rule_runasuser_membership", "msrrau",
      {{.single = "runasuser",
        .code = "srrau",
        .list = "runasusers",
        .ipa_kind = "user",
        .single_description = "**deprecated** Run As User to add to the sudo rule. Can be an external user (local "
                              "user of ipa clients)",
        .list_description =
            "List of Run As User to add to the sudo rule. Can be an external user (local user of ipa clients)",
        .log_word = "membership",
        .none_held_reads_empty = true}},
      {.resource_description = "FreeIPA Sudo rule run as user membership resource",
       .identifier_description =
           "Unique identifier to differentiate multiple sudo rule runasuser membership resources on the same sudo "
           "rule. Manadatory for using runasusers configurations.",
       .id_what = "sudo rule runasuser membership",
       .create_error = "Error creating freeipa sudo rule runasuser membership",
       .remove_error = "Error removing freeipa sudo rule runasuser membership",
       .delete_error = "Error delete freeipa sudo runasuser membership",
       .parse_error = "Error parsing ID of freeipa_sudo_rule_runasuser_membership",
       .log_noun = "sudo runasuser"},
      WithExternalValues(BindMemberCommands(
          &Client::SudoruleAddRunasuser, &Client::SudoruleRemoveRunasuser, &Client::SudoruleShow,
          std::vector<KindBinding<AO, RO, Sudorule>>{{&AO::User, &RO::User, &Sudorule::IpasudorunasUser,
                                                      &Sudorule::Ipasudorunasextuser, "ipasudorunasextuser"}}))));
}

// The groups a rule lets a command run as, as with `sudo -g`. In FreeIPA these are held apart from
// groups whose members may serve as run-as users, hence the pointer to `IpasudorunasgroupGroup`;
// external names have their own list too, `Ipasudorunasextgroup`.
std::unique_ptr<fw::Resource> NewSudoRuleRunAsGroupMembershipResource() {
  using AO = freeipa::SudoruleAddRunasgroupOptionalArgs;
  using RO = freeipa::SudoruleRemoveRunasgroupOptionalArgs;
  return NewMembershipResource(SudoRuleRow(
      "_sudo_rule_runasgroup_membership", "msrraug",
      {{.single = "runasgroup",
        .code = "srraug",
        .list = "runasgroups",
        .ipa_kind = "group",
        .single_description = "**deprecated** Run As Group to add to the sudo rule. Can be an external group "
                              "(local group of ipa clients)",
        .list_description =
            "List of Run As Group to add to the sudo rule. Can be an external group (local group of ipa clients)",
        .log_word = "membership",
        .member_gone_log = "[DEBUG] Sudo rule runasgroup membership does not exist"}},
      {.resource_description = "FreeIPA Sudo rule run as group membership resource",
       .identifier_description =
           "Unique identifier to differentiate multiple sudo rule runasgroup membership resources on the same sudo "
           "rule. Manadatory for using runasgroups configurations.",
       .id_what = "sudo rule runasgroup membership",
       .create_error = "Error creating freeipa sudo rule runasgroup membership",
       .remove_error = "Error removing freeipa sudo rule runasgroup membership",
       .delete_error = "Error delete freeipa sudo runasgroup membership",
       .parse_error = "Error parsing ID of freeipa_sudo_rule_runasgroup_membership",
       .log_noun = "sudo runasgroup"},
      WithExternalValues(BindMemberCommands(
          &Client::SudoruleAddRunasgroup, &Client::SudoruleRemoveRunasgroup, &Client::SudoruleShow,
          std::vector<KindBinding<AO, RO, Sudorule>>{{&AO::Group, &RO::Group, &Sudorule::IpasudorunasgroupGroup,
                                                      &Sudorule::Ipasudorunasextgroup, "ipasudorunasextgroup"}}))));
}

}  // namespace brackenfold
