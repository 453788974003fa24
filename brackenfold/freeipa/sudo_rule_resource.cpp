#include "brackenfold/freeipa/sudo_rule.h"

namespace brackenfold {

fw::Schema SudoRule::ResourceSchema() {
  using A = fw::Attribute;
  auto category = [](const char* key, const char* text) { return A::String(key).Optional().MarkdownDescription(text); };
  fw::Schema s;
  s.markdown_description = "FreeIPA Sudo rule resource";
  s.attributes = RuleResourceAttributes("Name of the sudo rule", "Sudo rule description", "Enable this sudo rule");
  s.attributes.insert(
      s.attributes.end(),
      {
          category("usercategory", "User category the sudo rule is applied to (allowed value: all)"),
          category("hostcategory", "Host category the sudo rule is applied to (allowed value: all)"),
          category("commandcategory", "Command category the sudo rule is applied to (allowed value: all)"),
          category("runasusercategory", "Run as user category the sudo rule is applied to (allowed value: all)"),
          category("runasgroupcategory", "Run as group category the sudo rule is applied to (allowed value: all)"),
          A::Int32("order").Optional().MarkdownDescription("Sudo rule order (must be unique)"),
      });
  return s;
}

std::unique_ptr<fw::Resource> NewSudoRuleResource() { return NewRuleResource<SudoRule>(); }

}  // namespace brackenfold
