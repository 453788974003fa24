// freeipa_sudo_rule, resource and data source: one sudo rule, a twin of
// the HBAC policy (policy_rule.h). Its members and options belong to other
// types.
#pragma once

#include <array>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/policy_rule.h"
#include "freeipa/client.h"

namespace brackenfold {

// Adds to the common rule model what a sudo rule has beyond it. The data source's model derives
// from this one, so a field added here appears there too.
struct SudoRuleModel : RuleModel {
  fw::String CommandCategory;
  fw::String RunAsUserCategory;
  fw::String RunAsGroupCategory;
  fw::Int32 Order;

  // Each row binds an attribute to its member in the add, the modify and the reply, so one table
  // covers create, update and read. RuleRows is given only the rows special to sudo rules.
  static constexpr auto Fields() {
    using M = SudoRuleModel;
    using A = freeipa::SudoruleAddOptionalArgs;
    using O = freeipa::SudoruleModOptionalArgs;
    using E = freeipa::Sudorule;
    using B = Binding<M, A, O, E>;
    return RuleRows(std::array{
        B::Text("commandcategory", &M::CommandCategory, &A::Cmdcategory, &O::Cmdcategory, &E::Cmdcategory),
        B::Text("runasusercategory", &M::RunAsUserCategory, &A::Ipasudorunasusercategory,
                &O::Ipasudorunasusercategory, &E::Ipasudorunasusercategory),
        B::Text("runasgroupcategory", &M::RunAsGroupCategory, &A::Ipasudorunasgroupcategory,
                &O::Ipasudorunasgroupcategory, &E::Ipasudorunasgroupcategory),
        B::ClearableInt32("order", &M::Order, &A::Sudoorder, &O::Sudoorder, &E::Sudoorder),
    });
  }
};

// Used by the data source alone. It joins the resource's attributes with the member lists, which
// the resource leaves out because other types manage them.
struct SudoRuleDataModel : SudoRuleModel, RuleMemberLists {
  fw::List Option;
  fw::List MemberAllowSudoCmd;
  fw::List MemberAllowSudoCmdGroup;
  fw::List MemberDenySudoCmd;
  fw::List MemberDenySudoCmdGroup;
  fw::List RunAsUser;
  fw::List RunAsGroup;
};

// Holds no data of its own: it is a parameter for the rule templates, such as NewRuleDataSource,
// which find the models, commands, texts and schemas through it. Its member names are therefore
// part of that contract.
struct SudoRule {
  using Model = SudoRuleModel;
  using DataModel = SudoRuleDataModel;
  // The order is by position: add, show, modify, enable, disable, delete. Enabling and disabling
  // are commands of their own beside the modify.
  static constexpr RuleCommands kCommands{&freeipa::Client::SudoruleAdd,    &freeipa::Client::SudoruleShow,
                                          &freeipa::Client::SudoruleMod,    &freeipa::Client::SudoruleEnable,
                                          &freeipa::Client::SudoruleDisable, &freeipa::Client::SudoruleDel};
  static constexpr RuleTexts kTexts{"_sudo_rule", "sudo rule", "Sudo rule not found", "sudo rule"};
  // Pairs an attribute's name with the word for it in texts. The last three names must match the
  // rows in SudoRuleModel::Fields.
  static constexpr std::array<RuleCategory, 5> kCategories{{{"usercategory", "User"},
                                                            {"hostcategory", "Host"},
                                                            {"commandcategory", "Command"},
                                                            {"runasusercategory", "Run as user"},
                                                            {"runasgroupcategory", "Run as group"}}};
  static fw::Schema ResourceSchema();
  static fw::Schema DataSourceSchema();
  // A vector and not a constexpr array, because the rows are joined at run time from several
  // sources.
  static std::vector<Binding<DataModel, NoRecord, NoRecord, freeipa::Sudorule>> DataSourceFields();
};

std::unique_ptr<fw::Resource> NewSudoRuleResource();
std::unique_ptr<fw::DataSource> NewSudoRuleDataSource();

}  // namespace brackenfold
