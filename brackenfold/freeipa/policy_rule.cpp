/*
 * Builds the schema attributes that the HBAC policy and the sudo rule have in common, wording
 * their descriptions from the rule's name. The resource and data source builders start from fixed
 * attributes and add one text for each category passed in; the member lists are made separately.
 * No state is kept, so the calls can come in any order.
 */
#include "brackenfold/freeipa/policy_rule.h"

#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

// The pieces are joined as they stand, so callers put the blanks in: "Name of the " and "sudo
// rule" give "Name of the sudo rule".
std::string Join(std::string_view a, std::string_view b, std::string_view c = "") {
  return std::string(a) + std::string(b) + std::string(c);
}

std::string CategoryText(const RuleCategory& category, std::string_view what) {
  return Join(category.label, " category the ", what) + " is applied to (allowed value: all)";
}

}  // namespace

std::vector<fw::Attribute> RuleResourceAttributes(std::string_view what, std::string_view description,
                                                  std::span<const RuleCategory> categories) {
  using A = fw::Attribute;
  // The flag is computed as well as optional because the framework asks that of an attribute with
  // a default.
  std::vector<fw::Attribute> attrs{
      ResourceIdAttribute(),
      // FreeIPA finds a rule by its name without case and refuses a second
      // one differing only in case: a respelling renames the rule in place.
      A::String("name").Required().MarkdownDescription(Join("Name of the ", what)).PlanModifiers(
          {RequiresReplaceUnlessSameIgnoringCase()}),
      A::String("description").Optional().MarkdownDescription(std::string(description)),
      A::Bool("enabled").Optional().Computed().Default(fw::StaticBool(true)).MarkdownDescription(
          Join("Enable this ", what)),
  };
  // Optional without computed: a category left out of the configuration is planned as null, which
  // an update takes as a category to clear.
  for (const auto& c : categories) {
    attrs.push_back(A::String(std::string(c.key)).Optional().MarkdownDescription(CategoryText(c, what)));
  }
  return attrs;
}

std::vector<fw::Attribute> RuleDataSourceAttributes(std::string_view what, std::span<const RuleCategory> categories) {
  using A = fw::Attribute;
  std::vector<fw::Attribute> attrs{
      DataSourceIdAttribute(),
      A::String("name").Required().MarkdownDescription(Join("Name of the ", what)),
      A::String("description").Computed().MarkdownDescription(Join("Description of the ", what)),
      A::Bool("enabled").Computed().MarkdownDescription(Join("Enable this ", what)),
  };
  for (const auto& c : categories) {
    attrs.push_back(A::String(std::string(c.key)).Computed().MarkdownDescription(CategoryText(c, what)));
  }
  return attrs;
}

fw::Attribute RuleListAttribute(std::string_view key, std::string_view members, std::string_view what) {
  return fw::Attribute::StringList(std::string(key)).Computed().MarkdownDescription(
      Join("List of ", members, " member of this ") + std::string(what) + ".");
}

// These keys must stay the same as those in RuleMemberRows, which bind the lists to the model.
std::vector<fw::Attribute> RuleMemberAttributes(std::string_view what) {
  return {
      RuleListAttribute("member_user", "users", what),
      RuleListAttribute("member_group", "user groups", what),
      RuleListAttribute("member_host", "hosts", what),
      RuleListAttribute("member_hostgroup", "host groups", what),
  };
}

}  // namespace brackenfold
