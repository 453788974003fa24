// freeipa_hbac_policy, resource and data source: one HBAC rule, a twin of
// the sudo rule (policy_rule.h). Its members belong to the membership types.
#pragma once

#include <array>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/policy_rule.h"
#include "freeipa/client.h"

namespace brackenfold {

// A value field added here also needs a row in Fields(); without one, nothing carries it between
// the configuration, the requests and the server's record.
struct HbacPolicyModel : RuleModel {
  fw::String ServiceCategory;

  static constexpr auto Fields() {
    using M = HbacPolicyModel;
    using A = freeipa::HbacruleAddOptionalArgs;
    using O = freeipa::HbacruleModOptionalArgs;
    using E = freeipa::Hbacrule;
    using B = Binding<M, A, O, E>;
    return RuleRows(std::array{
        B::Text("servicecategory", &M::ServiceCategory, &A::Servicecategory, &O::Servicecategory,
                &E::Servicecategory),
    });
  }
};

// The member lists join the model only here. HbacPolicyModel, whose rows have add and mod sides,
// goes without them, so creating or changing a rule does not touch its members.
struct HbacPolicyDataModel : HbacPolicyModel, RuleMemberLists {
  fw::List MemberService;
  fw::List MemberServiceGroup;
};

struct HbacRule {
  using Model = HbacPolicyModel;
  using DataModel = HbacPolicyDataModel;
  // Filled by position: add, show, mod, enable, disable, delete.
  static constexpr RuleCommands kCommands{&freeipa::Client::HbacruleAdd,    &freeipa::Client::HbacruleShow,
                                          &freeipa::Client::HbacruleMod,    &freeipa::Client::HbacruleEnable,
                                          &freeipa::Client::HbacruleDisable, &freeipa::Client::HbacruleDel};
  static constexpr RuleTexts kTexts{"_hbac_policy", "hbac policy", "Hbac policy not found", "HBAC rule"};
  // Pairs of attribute name and display word, passed to both schemas. A new category also needs a
  // larger array size, a model field and a row in Fields().
  static constexpr std::array<RuleCategory, 3> kCategories{
      {{"usercategory", "User"}, {"hostcategory", "Host"}, {"servicecategory", "Service"}}};
  static fw::Schema ResourceSchema();
  static fw::Schema DataSourceSchema();
  // NoRecord takes the place of the add and mod options, so these rows only read.
  static std::vector<Binding<DataModel, NoRecord, NoRecord, freeipa::Hbacrule>> DataSourceFields();
};

std::unique_ptr<fw::Resource> NewHbacPolicyResource();
std::unique_ptr<fw::DataSource> NewHbacPolicyDataSource();

}  // namespace brackenfold
