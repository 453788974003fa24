/*
 * Supplies the building blocks of the membership flows: the table of membership types, direct
 * calls to the simulator as an administrator, and the runner that works through folders of rows on
 * several threads. A FolderSpec expands into rows, RunFolders builds a FormsFolder for each spec
 * and hands it to the spec's flow, and the flow calls the helpers here to create objects, write
 * configuration and apply it. Calls to the simulator report failure as text, with an empty string
 * for success, which FormsFolder::Admin turns into problems of the rows. Types and programs are
 * told apart by address, so rows must point at the shared objects, not at copies.
 */
#include "testing/cli/member_forms_kit.h"

#include <mutex>
#include <thread>

#include "freeipa/error_codes.h"

namespace cli {

// These constants are compared by address (HandAdd, HandRemove and the flows test `row.kind ==
// &kSudoUsers` and the like), so a copy with equal fields would not be recognised. The attribute
// names also feed FormsRow::Member and External, whose tagged strings are matched against what the
// parent holds.
const MemberKind kSudoUsers{.label = "sudo_rule_users", .type = "freeipa_sudo_rule_user_membership",
                            .list = "users", .single = "user", .parent = Parent::kSudoRule,
                            .member_attr = "memberuser_user", .external_attr = "externaluser",
                            .add_method = "sudorule_add_user", .remove_method = "sudorule_remove_user"};
// With these attributes a known host reads as "memberhost_host:real2.example.test" and one FreeIPA
// cannot find as "externalhost:xmove".
const MemberKind kSudoHosts{.label = "sudo_rule_hosts", .type = "freeipa_sudo_rule_host_membership",
                            .list = "hosts", .single = "host", .parent = Parent::kSudoRule,
                            .member_attr = "memberhost_host", .external_attr = "externalhost",
                            .add_method = "sudorule_add_host", .remove_method = "sudorule_remove_host"};
const MemberKind kSudoRunAsUsers{.label = "sudo_rule_runasusers", .type = "freeipa_sudo_rule_runasuser_membership",
                                 .list = "runasusers", .single = "runasuser", .parent = Parent::kSudoRule,
                                 .member_attr = "ipasudorunas_user", .external_attr = "ipasudorunasextuser",
                                 .add_method = "sudorule_add_runasuser", .remove_method = "sudorule_remove_runasuser"};
const MemberKind kSudoRunAsGroups{.label = "sudo_rule_runasgroups",
                                  .type = "freeipa_sudo_rule_runasgroup_membership",
                                  .list = "runasgroups", .single = "runasgroup", .parent = Parent::kSudoRule,
                                  .member_attr = "ipasudorunasgroup_group", .external_attr = "ipasudorunasextgroup",
                                  .add_method = "sudorule_add_runasgroup",
                                  .remove_method = "sudorule_remove_runasgroup"};
// An empty external_attr marks a type without external values; FormsRow::External has no meaning
// for its rows.
const MemberKind kHbacUsers{.label = "hbac_policy_users", .type = "freeipa_hbac_policy_user_membership",
                            .list = "users", .single = "user", .parent = Parent::kHbacRule,
                            .member_attr = "memberuser_user", .external_attr = "",
                            .add_method = "hbacrule_add_user", .remove_method = "hbacrule_remove_user"};
const MemberKind kHbacHosts{.label = "hbac_policy_hosts", .type = "freeipa_hbac_policy_host_membership",
                            .list = "hosts", .single = "host", .parent = Parent::kHbacRule,
                            .member_attr = "memberhost_host", .external_attr = "",
                            .add_method = "hbacrule_add_host", .remove_method = "hbacrule_remove_host"};
const MemberKind kGroupUsers{.label = "user_group_users", .type = "freeipa_user_group_membership",
                             .list = "users", .single = "user", .parent = Parent::kGroup,
                             .member_attr = "member_user", .external_attr = "",
                             .add_method = "group_add_member", .remove_method = "group_remove_member"};
const MemberKind kHostgroupHosts{.label = "hostgroup_hosts", .type = "freeipa_host_hostgroup_membership",
                                 .list = "hosts", .single = "host", .parent = Parent::kHostgroup,
                                 .member_attr = "member_host", .external_attr = "",
                                 .add_method = "hostgroup_add_member", .remove_method = "hostgroup_remove_member"};

const MemberKind kSudoDenyCmds{.label = "sudo_rule_denycmds", .type = "freeipa_sudo_rule_denycmd_membership",
                               .list = "sudocmds", .single = "sudocmd", .parent = Parent::kSudoRule,
                               .member_attr = "memberdenycmd_sudocmd", .external_attr = "",
                               .add_method = "sudorule_add_denycommand",
                               .remove_method = "sudorule_remove_denycommand"};
// An option has no list form, so `list` is empty and both programs use the single attribute, one
// option to a block.
const MemberKind kSudoOptions{.label = "sudo_rule_options", .type = "freeipa_sudo_rule_option", .list = "",
                              .single = "option", .parent = Parent::kSudoRule, .member_attr = "ipasudoopt",
                              .external_attr = "", .add_method = "sudorule_add_option",
                              .remove_method = "sudorule_remove_option", .shape = Shape::kSudoOption};
// The prefix is part of what the parent shows but not of what the configuration says: the
// expression "^m1" is expected on the rule as "automemberinclusiveregex:uid=^m1".
const MemberKind kAutomemberConditions{.label = "automember_conditions", .type = "freeipa_automemberadd_condition",
                                       .list = "inclusiveregex", .single = "", .parent = Parent::kAutomemberRule,
                                       .member_attr = "automemberinclusiveregex", .external_attr = "",
                                       .add_method = "automember_add_condition",
                                       .remove_method = "automember_remove_condition", .shape = Shape::kAutomember,
                                       .stored_prefix = "uid="};
const MemberKind kDnsRecords{.label = "dns_records", .type = "freeipa_dns_record", .list = "records", .single = "",
                             .parent = Parent::kDnsRecord, .member_attr = "arecord", .external_attr = "",
                             .add_method = "dnsrecord_add", .remove_method = "dnsrecord_del",
                             .shape = Shape::kDnsRecord};

// Compares identity, not the tag: a row counts as brackenfold only if its program pointer is the
// very object Brackenfold() returns.
bool IsBrackenfold(const FormsRow& row) { return row.program == &Brackenfold(); }
// Decided by the member attribute, not by the parent: "memberhost_host" and "member_host" both
// match. A new type with "host" anywhere in its member_attr would be given host names by the
// flows.
bool NamesHosts(const FormsRow& row) { return row.kind->member_attr.find("host") != std::string::npos; }
bool NamesCommands(const FormsRow& row) { return row.kind->member_attr.find("sudocmd") != std::string::npos; }

namespace {

// Turns a call's result into the convention that the helpers below share with FormsFolder::Admin:
// empty for success, otherwise the status as text.
template <class R>
std::string Refusal(const R& result) {
  return result.ok() ? "" : result.status().ToString();
}

}  // namespace

// The given name and surname are fillers, since FreeIPA requires both; `uid` is the login name,
// not the numeric id.
std::string AddUser(const e2e::Sim& sim, const std::string& uid) {
  freeipa::UserAddArgs args{.Givenname = "A", .Sn = "B"};
  freeipa::UserAddOptionalArgs opt{.UID = uid};
  return Refusal(sim.Admin()->UserAdd(&args, &opt));
}

// With Preserve set, FreeIPA keeps the deleted user's entry as a preserved one instead of removing
// it for good.
std::string PreserveUser(const e2e::Sim& sim, const std::string& uid) {
  freeipa::UserDelArgs args;
  freeipa::UserDelOptionalArgs opt;
  opt.UID = std::vector<std::string>{uid};
  opt.Preserve = true;
  return Refusal(sim.Admin()->UserDel(&args, &opt));
}

std::string AddGroup(const e2e::Sim& sim, const std::string& name) {
  freeipa::GroupAddArgs args{.Cn = name};
  return Refusal(sim.Admin()->GroupAdd(&args));
}

// Force lets FreeIPA accept a host name that has no DNS record, as is the case for the made-up
// names of the flows.
std::string AddHost(const e2e::Sim& sim, const std::string& fqdn) {
  freeipa::HostAddArgs args{.Fqdn = fqdn};
  freeipa::HostAddOptionalArgs opt;
  opt.Force = true;
  return Refusal(sim.Admin()->HostAdd(&args, &opt));
}

std::string AddSudoCmd(const e2e::Sim& sim, const std::string& command) {
  freeipa::SudocmdAddArgs args{.Sudocmd = command};
  return Refusal(sim.Admin()->SudocmdAdd(&args));
}

// Creates whatever must exist before the row's blocks can be applied, under the row's own
// ParentName() except for DNS, where only the zone is made.
std::string AddParent(const e2e::Sim& sim, const FormsRow& row) {
  const std::string name = row.ParentName();
  switch (row.kind->parent) {
    case Parent::kSudoRule: {
      freeipa::SudoruleAddArgs args{.Cn = name};
      return Refusal(sim.Admin()->SudoruleAdd(&args));
    }
    case Parent::kHbacRule: {
      freeipa::HbacruleAddArgs args{.Cn = name};
      return Refusal(sim.Admin()->HbacruleAdd(&args));
    }
    case Parent::kGroup:
      return AddGroup(sim, name);
    case Parent::kHostgroup: {
      freeipa::HostgroupAddArgs args{.Cn = name};
      return Refusal(sim.Admin()->HostgroupAdd(&args));
    }
    case Parent::kAutomemberRule: {
      // The automember rule is of type "group" and applies to the group of the same name, so that
      // group has to exist first; if it cannot be added, its error is returned and the rule is not
      // tried.
      if (auto failed = AddGroup(sim, name); !failed.empty()) return failed;
      freeipa::AutomemberAddArgs args{.Cn = name, .Type = "group"};
      return Refusal(sim.Admin()->AutomemberAdd(&args));
    }
    case Parent::kDnsRecord: {
      // The zone, which the folder's DNS rows share.
      freeipa::DnszoneAddArgs args;
      freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json(kDnsZone)};
      auto added = sim.Admin()->DnszoneAdd(&args, &opt);
      // A second DNS row in the folder finds the zone already there, so a duplicate entry counts
      // as success; other errors are still reported.
      return freeipa::HasErrorCode(added.status(), freeipa::kDuplicateEntryCode) ? "" : Refusal(added);
    }
  }
  // Reached only if `parent` holds a value none of the cases names; a new Parent needs a case of
  // its own here.
  return "no such parent";
}

// Picks the call by the row's kind, and the kind also decides the option: run-as users go in User,
// run-as groups in Group. A name the directory does not know yet ends up as an external value,
// which the stale-value flows rely on; adding it again once the object exists puts the member on
// beside it.
std::string HandAdd(const e2e::Sim& sim, const FormsRow& row, const std::string& name) {
  const std::vector<std::string> names{name};
  if (row.kind == &kSudoHosts) {
    freeipa::SudoruleAddHostArgs args{.Cn = row.ParentName()};
    freeipa::SudoruleAddHostOptionalArgs opt;
    opt.Host = names;
    return Refusal(sim.Admin()->SudoruleAddHost(&args, &opt));
  }
  if (row.kind == &kSudoRunAsUsers) {
    freeipa::SudoruleAddRunasuserArgs args{.Cn = row.ParentName()};
    freeipa::SudoruleAddRunasuserOptionalArgs opt;
    opt.User = names;
    return Refusal(sim.Admin()->SudoruleAddRunasuser(&args, &opt));
  }
  if (row.kind == &kSudoRunAsGroups) {
    freeipa::SudoruleAddRunasgroupArgs args{.Cn = row.ParentName()};
    freeipa::SudoruleAddRunasgroupOptionalArgs opt;
    opt.Group = names;
    return Refusal(sim.Admin()->SudoruleAddRunasgroup(&args, &opt));
  }
  // Every kind not matched above lands here and is added as a sudo rule user, so call this only
  // for rows whose parent is a sudo rule.
  freeipa::SudoruleAddUserArgs args{.Cn = row.ParentName()};
  freeipa::SudoruleAddUserOptionalArgs opt;
  opt.User = names;
  return Refusal(sim.Admin()->SudoruleAddUser(&args, &opt));
}

// Goes through the same call as a sudo user but fills Group, so the rule shows it as
// "memberuser_group:devs" rather than as a user.
std::string AddSudoUserGroup(const e2e::Sim& sim, const FormsRow& row, const std::string& group) {
  freeipa::SudoruleAddUserArgs args{.Cn = row.ParentName()};
  freeipa::SudoruleAddUserOptionalArgs opt;
  opt.Group = std::vector<std::string>{group};
  return Refusal(sim.Admin()->SudoruleAddUser(&args, &opt));
}

std::string HandRemove(const e2e::Sim& sim, const FormsRow& row, const std::string& name) {
  const std::vector<std::string> names{name};
  if (row.kind == &kSudoRunAsUsers) {
    freeipa::SudoruleRemoveRunasuserArgs args{.Cn = row.ParentName()};
    freeipa::SudoruleRemoveRunasuserOptionalArgs opt;
    opt.User = names;
    return Refusal(sim.Admin()->SudoruleRemoveRunasuser(&args, &opt));
  }
  if (row.kind == &kSudoRunAsGroups) {
    freeipa::SudoruleRemoveRunasgroupArgs args{.Cn = row.ParentName()};
    freeipa::SudoruleRemoveRunasgroupOptionalArgs opt;
    opt.Group = names;
    return Refusal(sim.Admin()->SudoruleRemoveRunasgroup(&args, &opt));
  }
  // Unlike HandAdd there is no fallback: a kind other than the two run-as ones gets an error text,
  // which Admin records as a problem.
  return "no hand removal for " + row.kind->label;
}

// A parent that cannot be added does not stop the loop; the failure is recorded and the remaining
// rows still get theirs.
void AddParents(FormsFolder& f) {
  for (const auto& row : f.rows()) f.Admin("adding " + row.ParentName(), AddParent(f.sim(), row));
}

void AddUsers(FormsFolder& f, const std::vector<std::string>& uids) {
  for (const auto& uid : uids) f.Admin("user_add " + uid, AddUser(f.sim(), uid));
}

void AddHosts(FormsFolder& f, const std::vector<std::string>& fqdns) {
  for (const auto& fqdn : fqdns) f.Admin("host_add " + fqdn, AddHost(f.sim(), fqdn));
}

void AddSudoCmds(FormsFolder& f, const std::vector<std::string>& commands) {
  for (const auto& c : commands) f.Admin("sudocmd_add " + c, AddSudoCmd(f.sim(), c));
}

// Joins the blocks in row order into one configuration, because all rows of a folder are applied
// by the same Terraform run. Block names must therefore differ between rows.
std::string RowsConfig(const FormsFolder& f, const std::function<std::string(const FormsRow&)>& blocks) {
  std::string body;
  for (const auto& row : f.rows()) body += blocks(row);
  return body;
}

// `args` follow "apply -auto-approve". On a nonzero exit the problem is already recorded when this
// returns false, so the caller only has to leave the flow.
bool MustApply(FormsFolder& f, const std::string& what, const std::vector<std::string>& args) {
  std::vector<std::string> run = {"apply", "-auto-approve"};
  run.insert(run.end(), args.begin(), args.end());
  testkit::HostRun r = f.Terraform(run);
  if (r.code != 0) f.Failed(r, what, true);
  return r.code == 0;
}

// Variants of one kind stay together: four kinds with {"again", "back"} give eight rows. An empty
// `variants` yields no rows from `kinds`, so a flow without variants passes {""}; a flow using
// only `pairs` can leave both empty.
std::vector<FormsRow> FolderSpec::Rows() const {
  std::vector<FormsRow> rows;
  for (const auto* kind : kinds) {
    for (const auto& variant : variants) rows.push_back({program, kind, variant});
  }
  for (const auto& [kind, variant] : pairs) rows.push_back({program, kind, variant});
  return rows;
}

// The variant is added only when there is exactly one and it is not empty; with several, the
// folder serves them all and the label names just flow and program. The size test comes first so
// that variants[0] is never read from an empty list.
std::string FolderSpec::Label() const {
  return flow + "-" + program->tag + (variants.size() == 1 && !variants[0].empty() ? "-" + variants[0] : "");
}

// Six threads take specs in order from a shared counter until none is left. Flows of different
// folders thus run at the same time, and whatever they share beyond their own folder must stand
// concurrent use.
std::vector<std::unique_ptr<FormsFolder>> RunFolders(const std::string& terraform,
                                                     const std::vector<FolderSpec>& specs) {
  // Sized up front so that each worker stores into its own element without the lock, and results
  // keep the order of `specs` whichever folder finishes first.
  std::vector<std::unique_ptr<FormsFolder>> folders(specs.size());
  size_t next = 0;
  std::mutex mu;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        // Guards only the claim of an index; holding it during the flow would make the folders run
        // one after another.
        std::lock_guard<std::mutex> lock(mu);
        if (next == specs.size()) return;
        i = next++;
      }
      auto folder = std::make_unique<FormsFolder>(terraform, *specs[i].program, specs[i].Label(), specs[i].Rows());
      // If the simulator did not start, the flow is skipped but the folder is still stored,
      // leaving its start_failure() for the caller to read.
      if (folder->start_failure().empty()) specs[i].run(*folder);
      folders[i] = std::move(folder);
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w) workers.emplace_back(worker);
  // The workers refer to this function's locals and to `specs`, so all must have ended before it
  // returns.
  for (auto& t : workers) t.join();
  return folders;
}

// Needs no folder to have run. The index `i` matches the position in RunFolders' result only if
// both get the same list of specs in the same order.
std::vector<FolderRow> FolderRows(const std::vector<FolderSpec>& specs) {
  std::vector<FolderRow> rows;
  for (size_t i = 0; i < specs.size(); ++i) {
    for (const auto& row : specs[i].Rows()) rows.push_back({i, row, specs[i].flow + "_" + row.Name()});
  }
  return rows;
}

// The transcript covers the whole folder, so it also shows the runs' output for rows other than
// this one.
std::string ProblemsText(const FormsFolder& folder, const FormsRow& row) {
  const auto problems = folder.problems(row);
  if (problems.empty()) return "";
  std::string text;
  for (const auto& p : problems) text += "- " + p + "\n";
  return text + "\nThe folder's runs:\n" + folder.transcript();
}

}  // namespace cli
