#include "brackenfold/freeipa/hbac_policy.h"

namespace brackenfold {

fw::Schema HbacRule::ResourceSchema() {
  using A = fw::Attribute;
  fw::Schema s;
  s.markdown_description = "FreeIPA HBAC policy resource";
  s.attributes = RuleResourceAttributes("Name of the hbac policy", "HBAC policy description", "Enable this hbac policy");
  s.attributes.insert(
      s.attributes.end(),
      {
          A::String("usercategory")
              .Optional()
              .MarkdownDescription("User category the hbac policy is applied to (allowed value: all)"),
          A::String("hostcategory")
              .Optional()
              .MarkdownDescription("Host category the hbac policy is applied to (allowed value: all)"),
          A::String("servicecategory")
              .Optional()
              .MarkdownDescription("Service category the hbac policy is applied to (allowed value: all)"),
      });
  return s;
}

std::unique_ptr<fw::Resource> NewHbacPolicyResource() { return NewRuleResource<HbacRule>(); }

}  // namespace brackenfold
