#include "brackenfold/freeipa/hbac_policy.h"
#include "brackenfold/freeipa/id_attribute.h"

namespace brackenfold {

fw::Schema HbacRule::DataSourceSchema() {
  using A = fw::Attribute;
  auto list = [](const char* key, const char* text) {
    return A::StringList(key).Computed().MarkdownDescription(text);
  };
  fw::Schema s;
  s.markdown_description = "FreeIPA User hbac policy data source";
  s.attributes = {
      DataSourceIdAttribute(),
      A::String("name").Required().MarkdownDescription("Name of the hbac policy"),
      A::String("description").Computed().MarkdownDescription("Description of the hbac policy"),
      A::Bool("enabled").Computed().MarkdownDescription("Enable this hbac policy"),
      A::String("usercategory")
          .Computed()
          .MarkdownDescription("User category the hbac policy is applied to (allowed value: all)"),
      A::String("hostcategory")
          .Computed()
          .MarkdownDescription("Host category the hbac policy is applied to (allowed value: all)"),
      A::String("servicecategory")
          .Computed()
          .MarkdownDescription("Service category the hbac policy is applied to (allowed value: all)"),
      list("member_user", "List of users member of this hbac policy."),
      list("member_group", "List of user groups member of this hbac policy."),
      list("member_host", "List of hosts member of this hbac policy."),
      list("member_hostgroup", "List of host groups member of this hbac policy."),
      list("member_service", "List of services member of this hbac policy."),
      list("member_servicegroup", "List of service groups member of this hbac policy."),
  };
  return s;
}

std::vector<Binding<HbacPolicyDataModel, NoRecord, NoRecord, freeipa::Hbacrule>> HbacRule::DataSourceFields() {
  using M = HbacPolicyDataModel;
  using E = freeipa::Hbacrule;
  using B = Binding<M, NoRecord, NoRecord, E>;
  auto rows = ReadOnlyRows<M>(HbacPolicyModel::Fields());
  rows.insert(rows.end(), {
                              B::List("member_user", &M::MemberUser, &E::MemberuserUser),
                              B::List("member_group", &M::MemberGroup, &E::MemberuserGroup),
                              B::List("member_host", &M::MemberHost, &E::MemberhostHost),
                              B::List("member_hostgroup", &M::MemberHostGroup, &E::MemberhostHostgroup),
                              B::List("member_service", &M::MemberService, &E::MemberserviceHbacsvc),
                              B::List("member_servicegroup", &M::MemberServiceGroup, &E::MemberserviceHbacsvcgroup),
                          });
  return rows;
}

std::unique_ptr<fw::DataSource> NewHbacPolicyDataSource() { return NewRuleDataSource<HbacRule>(); }

}  // namespace brackenfold
