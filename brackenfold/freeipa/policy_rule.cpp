#include "brackenfold/freeipa/policy_rule.h"

#include "brackenfold/freeipa/id_attribute.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

std::vector<fw::Attribute> RuleResourceAttributes(std::string_view name, std::string_view description,
                                                  std::string_view enabled) {
  using A = fw::Attribute;
  return {
      ResourceIdAttribute(),
      A::String("name").Required().MarkdownDescription(std::string(name)).PlanModifiers({fw::RequiresReplace()}),
      A::String("description").Optional().MarkdownDescription(std::string(description)),
      A::Bool("enabled").Optional().Computed().Default(fw::StaticBool(true)).MarkdownDescription(std::string(enabled)),
  };
}

}  // namespace brackenfold
