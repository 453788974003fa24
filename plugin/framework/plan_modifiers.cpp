/*
 * Builds the stock plan modifiers as shared, immutable objects behind factory functions. The three
 * replacement factories share one class: it settles whether the value changed at all, and only
 * then asks a condition for the verdict. The fourth modifier never asks for replacement and only
 * fills in a planned value.
 */
#include "plugin/framework/plan_modifiers.h"

namespace fw {

namespace {

class ReplaceIf final : public PlanModifier {
 public:
  ReplaceIf(RequiresReplaceCondition condition, std::string description, std::string markdown)
      : condition_(std::move(condition)),
        description_(std::move(description)),
        markdown_(std::move(markdown)) {}

  std::string Description() const override { return description_; }
  std::string MarkdownDescription() const override { return markdown_; }

  void PlanModify(const PlanModifierRequest& req, PlanModifierResponse& resp) const override {
    // Nothing to replace on create or destroy, nor when the value stays.
    if (req.state.IsNull() || req.plan.IsNull() || req.plan_value == req.state_value) return;
    // The condition works on a scratch response, so only its diagnostics and verdict get out; a
    // plan_value it sets is dropped. The verdict is assigned, not merged: a false overwrites a
    // true already in resp.
    PlanModifierResponse answer{resp.plan_value, false, {}};
    condition_(req, answer);
    resp.diagnostics.append(answer.diagnostics);
    resp.requires_replace = answer.requires_replace;
  }

 private:
  RequiresReplaceCondition condition_;
  std::string description_;
  std::string markdown_;
};

class StateForUnknown final : public PlanModifier {
 public:
  std::string Description() const override {
    return "Once set, the value of this attribute in state will not change.";
  }
  std::string MarkdownDescription() const override { return Description(); }

  void PlanModify(const PlanModifierRequest& req, PlanModifierResponse& resp) const override {
    // On create there is no prior value to keep, so the unknown stays for the apply to fill. An
    // unknown configuration value may resolve to something new, so the state's value must not
    // stand in for it.
    if (req.state.IsNull() || req.plan_value.is_known() || !req.config_value.is_known()) return;
    resp.plan_value = req.state_value;
  }
};

}  // namespace

PlanModifierPtr RequiresReplace() {
  const std::string text =
      "If the value of this attribute changes, Terraform will destroy and recreate the resource.";
  return RequiresReplaceIf(
      [](const PlanModifierRequest&, PlanModifierResponse& resp) { resp.requires_replace = true; }, text,
      text);
}

PlanModifierPtr RequiresReplaceIfConfigured() {
  const std::string text =
      "If the value of this attribute is configured and changes, Terraform will destroy and recreate the "
      "resource.";
  return RequiresReplaceIf(
      [](const PlanModifierRequest& req, PlanModifierResponse& resp) {
        // With state "a", no configured value and an unknown plan value, the change test passes
        // but this yields false, so the resource is updated in place.
        resp.requires_replace = !req.config_value.is_null();
      },
      text, text);
}

PlanModifierPtr RequiresReplaceIf(RequiresReplaceCondition condition, std::string description,
                                  std::string markdown_description) {
  return std::make_shared<ReplaceIf>(std::move(condition), std::move(description),
                                     std::move(markdown_description));
}

PlanModifierPtr UseStateForUnknown() { return std::make_shared<StateForUnknown>(); }

}  // namespace fw
