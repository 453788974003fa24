/*
 * Decides whether a changed name means another object, and so a replacement, or just another
 * spelling of the same one. The two public modifiers differ only in the comparison they hand to a
 * shared builder, which also words the plan text. NamesAnotherHost applies the host comparison to
 * plain values.
 */
#include "brackenfold/freeipa/lower_cased_name.h"

#include <string>

#include "freeipa/member_names.h"

namespace brackenfold {

namespace {

using SameName = bool (*)(const std::string& held, const std::string& planned);

// Replacement unless both names are known and `same` finds they name one
// object; a change of spelling only (after an import by another spelling)
// is an update that sends nothing.
fw::PlanModifierPtr RequiresReplaceUnless(SameName same, const std::string& how) {
  const std::string text =
      "If the value of this attribute changes other than " + how + ", Terraform will destroy and recreate the resource.";
  return fw::RequiresReplaceIf(
      [same](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        const bool texts = req.state_value.is_known() && !req.state_value.is_null() && req.plan_value.is_known() &&
                           !req.plan_value.is_null();
        // A null or unknown name on either side forces replacement, as nothing shows that both
        // name one object.
        resp.requires_replace = !texts || !same(req.state_value.as_string(), req.plan_value.as_string());
      },
      text, text);
}

}  // namespace

fw::PlanModifierPtr RequiresReplaceUnlessSameIgnoringCase() {
  return RequiresReplaceUnless(
      [](const std::string& held, const std::string& planned) { return freeipa::SameIgnoringCase(held, planned); },
      "in case");
}

fw::PlanModifierPtr RequiresReplaceUnlessSameHostName() {
  return RequiresReplaceUnless(
      [](const std::string& held, const std::string& planned) {
        // Both sides are reduced to a key first, so "Web1." and "web1" match.
        return freeipa::HostNameKey(held) == freeipa::HostNameKey(planned);
      },
      "in case or by a final dot");
}

bool NamesAnotherHost(const tf::Value& held, const tf::Value& planned) {
  if (!held.is_known() || held.is_null() || !planned.is_known() || planned.is_null()) return held != planned;
  return freeipa::HostNameKey(held.as_string()) != freeipa::HostNameKey(planned.as_string());
}

}  // namespace brackenfold
