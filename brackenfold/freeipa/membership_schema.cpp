/*
 * Builds the Terraform schema and the configuration checks of a membership resource from the data
 * in type_, so one body of code serves resources with different member kinds. Schema turns each
 * entry of type_.kinds into a single-member attribute and a list attribute, and ConfigValidators
 * walks the same entries to say which of those may be set together. The plan modifiers decide what
 * a change costs: a changed single member, parent name or identifier can force replacement, while
 * a changed list is left to an update in place. Both methods must draw attribute names from the
 * same kinds, or a validator would name an attribute the schema lacks.
 */
#include <string>
#include <vector>

#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/membership_resource.h"
#include "plugin/framework/config_validators.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold::membership_detail {

namespace {

// Replacement only when the new value names another object than the prior
// one, as FreeIPA compares them: "Alice" for alice is an update that sends
// nothing.
fw::PlanModifierPtr RequiresReplaceUnlessSame(std::function<bool(const std::string&, const std::string&)> same) {
  const std::string text =
      "If the value of this attribute changes to name another object, Terraform will destroy and recreate the "
      "resource.";
  return fw::RequiresReplaceIf(
      [same = std::move(same)](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        // Names are compared only when both sides are known and non-null. Setting or clearing the
        // attribute therefore replaces the resource: moving "alice" from the single form to the
        // list plans null for the single one.
        const bool texts = req.state_value.is_known() && !req.state_value.is_null() && req.plan_value.is_known() &&
                           !req.plan_value.is_null();
        resp.requires_replace = !texts || !same(req.state_value.as_string(), req.plan_value.as_string());
      },
      text, text);
}

// What a refresh found left to settle is planned away: a value there plans
// the update that settles it, and nothing there plans nothing (an older
// state's null included).
class LeftoverSettledAtPlan final : public fw::PlanModifier {
 public:
  std::string Description() const override {
    return "A refresh that finds forms left to settle plans an update in place that settles them.";
  }
  std::string MarkdownDescription() const override { return Description(); }
  void PlanModify(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) const override {
    const bool left = req.state_value.is_known() && !req.state_value.is_null() && req.state_value.length() > 0;
    // A state of ["externaluser carl"] plans null, and that difference is what triggers the
    // update. A known empty list is planned as itself, since turning [] into null would show a
    // change with nothing to settle.
    resp.plan_value = left || req.state_value.is_null() || !req.state_value.is_known()
                          ? tf::Value::Null(tf::Type::List(tf::Type::String()))
                          : req.state_value;
  }
};

}  // namespace

void MembershipResource::Schema(const fw::Context&, fw::SchemaResponse& resp) {
  using A = fw::Attribute;
  const auto& t = type_.texts;
  resp.schema.markdown_description = std::string(t.resource_description);
  resp.schema.attributes = {
      ResourceIdAttribute(),
      A::String("name").Required().MarkdownDescription(std::string(t.name_description)).PlanModifiers(
          {RequiresReplaceUnlessSame([](const std::string& a, const std::string& b) {
            return freeipa::SameIgnoringCase(a, b);
          })}),
  };
  for (const auto& k : type_.kinds) {
    // The closure below copies this view, not its characters, so the text behind ipa_kind must
    // outlive the plan modifier.
    const std::string_view kind = k.ipa_kind;
    // Returning true here means no replacement from this modifier. Going from web1 to
    // db1.example.test passes, because one is short and the other full, and is left for ModifyPlan
    // to judge; two full names of different hosts replace at once.
    resp.schema.attributes.push_back(A::String(std::string(k.single))
                                         .Optional()
                                         .DeprecationMessage("use " + std::string(k.list) + " instead")
                                         .MarkdownDescription(std::string(k.single_description))
                                         .PlanModifiers({RequiresReplaceUnlessSame(
                                             [kind](const std::string& a, const std::string& b) {
                                               // A short host name against a full one: only
                                               // the server knows, asked by ModifyPlan.
                                               return freeipa::SameMemberName(kind, a, b) ||
                                                      freeipa::IsShortHostName(kind, a) !=
                                                          freeipa::IsShortHostName(kind, b);
                                             })}));
  }
  // The lists carry no plan modifier, so adding or dropping a name does not force the resource to
  // be recreated.
  for (const auto& k : type_.kinds) {
    resp.schema.attributes.push_back(
        A::StringList(std::string(k.list)).Optional().MarkdownDescription(std::string(k.list_description)));
  }
  if (type_.commands.keeps_external) {
    resp.schema.attributes.push_back(
        A::StringList(kLeftoverFormsKey)
            .Computed()
            .MarkdownDescription(
                "What a refresh found the parent holding under this membership's names besides what they stand for now, or under names "
                "taken out of it (\"externaluser carl\": a name stored as an external value before the "
                "directory gained its object, or a form a cut removal left). The next apply settles them: it "
                "takes off what a name that left or this membership stored, adds what the names stand for, and "
                "leaves an administrator's value beside a name still configured. Null when nothing is left.")
            .PlanModifiers({std::make_shared<LeftoverSettledAtPlan>()}));
  }
  // Unlike the name, the identifier is compared without any tolerance for case: "Core" to "core"
  // is a replacement.
  resp.schema.attributes.push_back(A::String("identifier")
                                       .Optional()
                                       .MarkdownDescription(std::string(t.identifier_description))
                                       .PlanModifiers({fw::RequiresReplace()}));
}

// A single-member attribute excludes every other member attribute; the
// lists combine. At least one member attribute, or there is no identifier.
std::vector<fw::ConfigValidatorPtr> MembershipResource::ConfigValidators(const fw::Context&) {
  std::vector<fw::ConfigValidatorPtr> out;
  const auto& kinds = type_.kinds;
  for (size_t i = 0; i < kinds.size(); ++i) {
    // Starting at i + 1 yields each pair once and never sets an attribute in conflict with itself.
    for (size_t j = i + 1; j < kinds.size(); ++j) {
      out.push_back(fw::Conflicting({std::string(kinds[i].single), std::string(kinds[j].single)}));
    }
  }
  std::vector<std::string> all;
  for (const auto& single : kinds) {
    all.emplace_back(single.single);
    // This loop includes the single's own kind, so user and users exclude each other too. Three
    // kinds give 3 single pairs, 9 single-to-list pairs and the final check: 13 validators.
    for (const auto& list : kinds) {
      out.push_back(fw::Conflicting({std::string(single.single), std::string(list.list)}));
    }
  }
  for (const auto& k : kinds) all.emplace_back(k.list);
  // The identifier is not in this set, so setting it alone does not satisfy the check.
  out.push_back(fw::AtLeastOneOf(all));
  return out;
}
}  // namespace brackenfold::membership_detail
