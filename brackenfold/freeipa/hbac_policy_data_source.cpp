/*
 * Builds the schema and the field rows of the HBAC rule data source, each by extending what the
 * shared rule helpers return with two service member lists. The attribute name ties the halves
 * together: a list added to the schema has a row of the same name that links the model member to
 * the field of the server's record.
 */
#include "brackenfold/freeipa/hbac_policy.h"

namespace brackenfold {

fw::Schema HbacRule::DataSourceSchema() {
  fw::Schema s;
  s.markdown_description = "FreeIPA User hbac policy data source";
  s.attributes = RuleDataSourceAttributes(kTexts.what, kCategories);
  AppendAll(s.attributes, RuleMemberAttributes(kTexts.what));
  s.attributes.push_back(RuleListAttribute("member_service", "services", kTexts.what));
  s.attributes.push_back(RuleListAttribute("member_servicegroup", "service groups", kTexts.what));
  return s;
}

std::vector<Binding<HbacPolicyDataModel, NoRecord, NoRecord, freeipa::Hbacrule>> HbacRule::DataSourceFields() {
  using M = HbacPolicyDataModel;
  using E = freeipa::Hbacrule;
  using B = Binding<M, NoRecord, NoRecord, E>;
  // Reuses the resource's rows without their add and mod sides, so a field added there arrives
  // here too.
  auto rows = ReadOnlyRows<M>(HbacPolicyModel::Fields());
  AppendAll(rows, RuleMemberRows<M, E>());
  rows.push_back(B::List("member_service", &M::MemberService, &E::MemberserviceHbacsvc));
  rows.push_back(B::List("member_servicegroup", &M::MemberServiceGroup, &E::MemberserviceHbacsvcgroup));
  return rows;
}

std::unique_ptr<fw::DataSource> NewHbacPolicyDataSource() { return NewRuleDataSource<HbacRule>(); }

}  // namespace brackenfold
