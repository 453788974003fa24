/*
 * Supplies the HBAC rule's resource schema, built by the shared rule helper from the rule's texts
 * and categories, and its factory.
 */
#include "brackenfold/freeipa/hbac_policy.h"

namespace brackenfold {

fw::Schema HbacRule::ResourceSchema() {
  fw::Schema s;
  s.markdown_description = "FreeIPA HBAC policy resource";
  s.attributes = RuleResourceAttributes(kTexts.what, "HBAC policy description", kCategories);
  return s;
}

std::unique_ptr<fw::Resource> NewHbacPolicyResource() { return NewRuleResource<HbacRule>(); }

}  // namespace brackenfold
