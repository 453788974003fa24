/*
 * Builds the plan modifier that lets a caller's name comparison decide whether a changed key
 * replaces the object.
 */
#include "quillmoss/internal/resources/resource_base.h"

namespace quillmoss {

fw::PlanModifierPtr ReplacedUnlessSameName(bool (*same)(std::string_view, std::string_view)) {
  const std::string text =
      "If the value of this attribute names another object than FreeIPA stores, Terraform will destroy and "
      "recreate the resource.";
  return fw::RequiresReplaceIf(
      [same](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        const tf::Value& planned = req.plan_value;
        const tf::Value& prior = req.state_value;
        // The null and unknown tests come first because `same` takes plain text: only two known
        // values reach it.
        resp.requires_replace = planned.is_null() || !planned.is_known() || prior.is_null() || !prior.is_known() ||
                                !same(prior.as_string(), planned.as_string());
      },
      text, text);
}

}  // namespace quillmoss
