/*
 * Builds the sudo rule's schema from the common rule attributes plus its own optional `order`, and
 * leaves the resource's behaviour to the NewRuleResource template.
 */
#include "brackenfold/freeipa/sudo_rule.h"

namespace brackenfold {

fw::Schema SudoRule::ResourceSchema() {
  fw::Schema s;
  s.markdown_description = "FreeIPA Sudo rule resource";
  s.attributes = RuleResourceAttributes(kTexts.what, "Sudo rule description", kCategories);
  s.attributes.push_back(fw::Attribute::Int32("order").Optional().MarkdownDescription("Sudo rule order (must be unique)"));
  return s;
}

std::unique_ptr<fw::Resource> NewSudoRuleResource() { return NewRuleResource<SudoRule>(); }

}  // namespace brackenfold
