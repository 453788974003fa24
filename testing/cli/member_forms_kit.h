// What the membership flows through the CLI share: the membership types
// they run, the administrator's hand on the simulator (objects, parents,
// values put on or taken off a rule by hand), configuration and apply
// steps, and running folders of rows a few at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/cli/member_forms_folder.h"
#include "testing/cli/secret_types.h"

namespace cli {

extern const MemberKind kSudoUsers;
extern const MemberKind kSudoHosts;
extern const MemberKind kSudoRunAsUsers;
extern const MemberKind kSudoRunAsGroups;
extern const MemberKind kHbacUsers;
extern const MemberKind kHbacHosts;
extern const MemberKind kGroupUsers;
extern const MemberKind kHostgroupHosts;
extern const MemberKind kSudoDenyCmds;
// Types that own values of a parent beside other resources of their type.
extern const MemberKind kSudoOptions;
extern const MemberKind kAutomemberConditions;
extern const MemberKind kDnsRecords;

bool IsBrackenfold(const FormsRow& row);
bool NamesHosts(const FormsRow& row);
bool NamesCommands(const FormsRow& row);

// The administrator's hand: "" when FreeIPA took it, else why not.
std::string AddUser(const e2e::Sim& sim, const std::string& uid);
std::string PreserveUser(const e2e::Sim& sim, const std::string& uid);
std::string AddGroup(const e2e::Sim& sim, const std::string& name);
std::string AddHost(const e2e::Sim& sim, const std::string& fqdn);
std::string AddSudoCmd(const e2e::Sim& sim, const std::string& command);
std::string AddParent(const e2e::Sim& sim, const FormsRow& row);
// `name` put on, or taken off, the row's sudo rule by hand, under the
// row's kind.
std::string HandAdd(const e2e::Sim& sim, const FormsRow& row, const std::string& name);
std::string HandRemove(const e2e::Sim& sim, const FormsRow& row, const std::string& name);
// The group `group` put on the row's sudo rule's users by hand.
std::string AddSudoUserGroup(const e2e::Sim& sim, const FormsRow& row, const std::string& group);

void AddParents(FormsFolder& f);
void AddUsers(FormsFolder& f, const std::vector<std::string>& uids);
void AddHosts(FormsFolder& f, const std::vector<std::string>& fqdns);
void AddSudoCmds(FormsFolder& f, const std::vector<std::string>& commands);

// Every row's blocks, as `blocks` writes them.
std::string RowsConfig(const FormsFolder& f, const std::function<std::string(const FormsRow&)>& blocks);

// An apply that must go through for the flow to go on; else every row
// records why.
bool MustApply(FormsFolder& f, const std::string& what, const std::vector<std::string>& args = {});

// One folder: a flow of one program over its rows (kinds x variants, then
// the pairs given).
struct FolderSpec {
  std::string flow;  // "swap", in row names
  const Program* program;
  std::vector<const MemberKind*> kinds;
  std::vector<std::string> variants;
  std::function<void(FormsFolder&)> run;
  std::vector<std::pair<const MemberKind*, std::string>> pairs{};

  std::vector<FormsRow> Rows() const;
  std::string Label() const;
};

// Every folder run once, against a simulator of its own, a few side by
// side; a folder in the place of its spec.
std::vector<std::unique_ptr<FormsFolder>> RunFolders(const std::string& terraform,
                                                     const std::vector<FolderSpec>& specs);

// A row of a test: its folder and itself.
struct FolderRow {
  size_t folder;
  FormsRow row;
  std::string name;  // the flow's, then the row's
};
std::vector<FolderRow> FolderRows(const std::vector<FolderSpec>& specs);

// The row's problems, each on a line, with the folder's runs; empty when
// it has none.
std::string ProblemsText(const FormsFolder& folder, const FormsRow& row);

}  // namespace cli
