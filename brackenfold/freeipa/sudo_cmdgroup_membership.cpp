// freeipa_sudo_cmdgroup_membership: sudo commands of one sudo command group
// (sudocmdgroup_add_member, sudocmdgroup_remove_member, sudocmdgroup_show).
#include "brackenfold/freeipa/membership.h"
#include "brackenfold/freeipa/policy_membership_types.h"
#include "freeipa/member_names.h"

namespace brackenfold {

namespace {

// A command group's commands deny where a sudo rule denies the group and
// grant where one allows it. FreeIPA searches no rule by its command groups,
// so every rule is listed with its members; a list cut short cannot tell.
// On both kinds of list no order is safe: the denial is kept.
freeipa::Result<Narrowing> CommandGroupNarrowing(const freeipa::Client& client, const std::string& group) {
  freeipa::SudoruleFindArgs args;
  freeipa::SudoruleFindOptionalArgs opt;
  opt.All = true;
  // Zero asks FreeIPA for no limit on the number of entries. The answer can still be incomplete,
  // hence the check of Truncated below.
  opt.Sizelimit = 0;
  auto found = client.SudoruleFind("", &args, &opt);
  // Built before the outcome is known because both error paths begin with it.
  const std::string what = "listing the sudo rules, to tell whether the commands of " + group + " grant or deny";
  if (!found.ok()) return freeipa::Status::Wrap(what, found.status());
  // An error and not a guess: if the only rule that denies the group lay beyond the cut, the loop
  // would find nothing and answer kByRemoving, the opposite of the truth.
  if (found->Truncated) return freeipa::Status::FromText(what + ": the list was cut short");
  // Names are compared through keys of the same kind, not as raw text; the group's key stays the
  // same for all rules, so it is made once.
  const std::string key = freeipa::MemberNameKey("sudocmdgroup", group);
  for (const auto& rule : found->Result) {
    // A rule without denied command groups may hold no list at all, so this test must come before
    // the dereference below.
    if (!rule.MemberdenycmdSudocmdgroup) continue;
    for (const auto& denied : *rule.MemberdenycmdSudocmdgroup) {
      // The first denial settles the answer, whatever the other rules say. If one rule allows the
      // group and a later one denies it, the result is still kByAdding, because adding a command
      // extends the denial.
      if (freeipa::MemberNameKey("sudocmdgroup", denied) == key) return Narrowing::kByAdding;
    }
  }
  // Reached only when no rule in a complete list denies the group, which includes a group that no
  // rule mentions. Taking a command out then narrows what may be run, and adding one may grant it.
  return Narrowing::kByRemoving;
}

}  // namespace

// Describes this membership to the shared implementation as data. Sudo commands are the one kind
// of member, so there is one entry in kinds and one binding in commands; a further kind would need
// both.
std::unique_ptr<fw::Resource> NewSudoCmdGroupMembershipResource() {
  using AO = freeipa::SudocmdgroupAddMemberOptionalArgs;
  using RO = freeipa::SudocmdgroupRemoveMemberOptionalArgs;
  // The binding ties the kind to three members: Sudocmd in the arguments of the add and of the
  // remove, and MemberSudocmd in the group that the show returns. The function above goes along as
  // narrowing_of.
  return NewMembershipResource({
      .suffix = "_sudo_cmdgroup_membership",
      .list_code = "msc",
      .kinds = {{.single = "sudocmd",
                 .code = "sc",
                 .list = "sudocmds",
                 .ipa_kind = "sudocmd",
                 .single_description = "**deprecated** Sudo command to add as a member",
                 .list_description = "List of sudo command to add as a member",
                 .log_word = "member commands",
                 .member_gone_log = "[DEBUG] Sudo command group membership does not exist"}},
      .list_drop = ListDropRule::kNever,
      .delete_source = DeleteMemberSource::kIdentifier,
      .texts = {.resource_description = "FreeIPA Sudo command group membership resource",
                .name_description = "Name of the sudo command group",
                .identifier_description =
                    "Unique identifier to differentiate multiple sudo command group membership resources on the "
                    "same sudo command group. Manadatory for using sudocmds configurations.",
                .id_what = "sudo command group membership",
                .parent_what = "sudo command group name",
                .create_error = "Error creating freeipa sudo command group membership",
                .remove_error = "Error removing freeipa sudo command group membership",
                .read_error = "Error reading freeipa Sudo command group",
                .delete_error = "Error delete freeipa sudo command group membership",
                .parse_summary = "Client Error",
                .parse_error = "Error parsing ID of freeipa_sudocmdgroup_membership",
                .delete_parse_error = "Error parsing ID of freeipa_sudocmdgroup_membership",
                .log_noun = "sudo command group",
                .parent_gone_log = "[DEBUG] Sudo command group not found"},
      .commands = BindMemberCommands(
          &freeipa::Client::SudocmdgroupAddMember, &freeipa::Client::SudocmdgroupRemoveMember,
          &freeipa::Client::SudocmdgroupShow,
          std::vector<KindBinding<AO, RO, freeipa::Sudocmdgroup>>{
              {&AO::Sudocmd, &RO::Sudocmd, &freeipa::Sudocmdgroup::MemberSudocmd}}),
      .narrowing_of = CommandGroupNarrowing,
  });
}

}  // namespace brackenfold
