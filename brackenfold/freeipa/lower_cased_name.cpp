#include "brackenfold/freeipa/lower_cased_name.h"

#include "brackenfold/freeipa/attribute_binding.h"

namespace brackenfold {

fw::PlanModifierPtr RequiresReplaceUnlessSameIgnoringCase() {
  const std::string text =
      "If the value of this attribute changes other than in case, Terraform will destroy and recreate the resource.";
  return fw::RequiresReplaceIf(
      [](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        const bool texts = req.state_value.is_known() && !req.state_value.is_null() && req.plan_value.is_known() &&
                           !req.plan_value.is_null();
        resp.requires_replace =
            !texts || !binding_detail::SameIgnoringCase(req.state_value.as_string(), req.plan_value.as_string());
      },
      text, text);
}

}  // namespace brackenfold
