// freeipa_hbac_policy, resource and data source: one HBAC rule, a twin of
// the sudo rule (policy_rule.h). Its members belong to the membership types.
#pragma once

#include <array>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/policy_rule.h"
#include "freeipa/client.h"

namespace brackenfold {

struct HbacPolicyModel {
  fw::String Id;
  fw::String Name;
  fw::String Description;
  fw::Bool Enabled;
  fw::String UserCategory;
  fw::String HostCategory;
  fw::String ServiceCategory;

  static constexpr auto Fields() {
    using M = HbacPolicyModel;
    using A = freeipa::HbacruleAddOptionalArgs;
    using O = freeipa::HbacruleModOptionalArgs;
    using E = freeipa::Hbacrule;
    using B = Binding<M, A, O, E>;
    return std::array{
        B::Plain("id", &M::Id),
        B::Text("name", &M::Name, nullptr, nullptr, &E::Cn).Refreshed(RefreshRule::kWhenNull),
        B::Text("description", &M::Description, &A::Description, &O::Description, &E::Description),
        // Never null but after an import, where the server's value spares
        // an update.
        B::Bool("enabled", &M::Enabled, &A::Ipaenabledflag, nullptr, &E::Ipaenabledflag)
            .Refreshed(RefreshRule::kAlways),
        B::Text("usercategory", &M::UserCategory, &A::Usercategory, &O::Usercategory, &E::Usercategory),
        B::Text("hostcategory", &M::HostCategory, &A::Hostcategory, &O::Hostcategory, &E::Hostcategory),
        B::Text("servicecategory", &M::ServiceCategory, &A::Servicecategory, &O::Servicecategory,
                &E::Servicecategory),
    };
  }
};

struct HbacPolicyDataModel : HbacPolicyModel, RuleMemberLists {
  fw::List MemberService;
  fw::List MemberServiceGroup;
};

struct HbacRule {
  using Model = HbacPolicyModel;
  using DataModel = HbacPolicyDataModel;
  static constexpr RuleCommands kCommands{&freeipa::Client::HbacruleAdd,    &freeipa::Client::HbacruleShow,
                                          &freeipa::Client::HbacruleMod,    &freeipa::Client::HbacruleEnable,
                                          &freeipa::Client::HbacruleDisable, &freeipa::Client::HbacruleDel};
  static constexpr RuleTexts kTexts{"_hbac_policy", "hbac policy", "Hbac policy not found"};
  static constexpr std::array<RuleCategory, 3> kCategories{
      {{"usercategory", "User"}, {"hostcategory", "Host"}, {"servicecategory", "Service"}}};
  static fw::Schema ResourceSchema();
  static fw::Schema DataSourceSchema();
  static std::vector<Binding<DataModel, NoRecord, NoRecord, freeipa::Hbacrule>> DataSourceFields();
};

std::unique_ptr<fw::Resource> NewHbacPolicyResource();
std::unique_ptr<fw::DataSource> NewHbacPolicyDataSource();

}  // namespace brackenfold
