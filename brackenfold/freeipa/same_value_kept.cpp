/*
 * Builds plan modifiers that put the state's text back into the plan when a comparison finds the
 * planned text equivalent to it. One class holds the whole flow; the two functions at the end
 * differ only in the comparison and the description they hand to it.
 */
#include "brackenfold/freeipa/same_value_kept.h"

#include <string>
#include <string_view>
#include <utility>

#include "freeipa/member_names.h"
#include "freeipa/time.h"

namespace brackenfold {

namespace {

using SameFn = bool (*)(std::string_view state, std::string_view configured);

class KeepsStateWhenSame final : public fw::PlanModifier {
 public:
  KeepsStateWhenSame(SameFn same, std::string description) : same_(same), description_(std::move(description)) {}

  std::string Description() const override { return description_; }
  std::string MarkdownDescription() const override { return description_; }

  void PlanModify(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) const override {
    const auto text = [](const tf::Value& v) { return v.is_known() && !v.is_null(); };
    // A null or unknown side has no text to compare, as on a create, where there is no prior
    // state. Equal values need no work, so the comparison sees only texts that differ.
    if (!text(req.state_value) || !text(req.plan_value) || req.plan_value == req.state_value) return;
    if (same_(req.state_value.as_string(), req.plan_value.as_string())) resp.plan_value = req.state_value;
  }

 private:
  // A plain function pointer, so the lambdas passed in cannot capture anything.
  SameFn same_;
  std::string description_;
};

}  // namespace

fw::PlanModifierPtr KeepsStateAtSameInstant() {
  return std::make_shared<KeepsStateWhenSame>(
      [](std::string_view state, std::string_view configured) { return freeipa::SameInstant(state, configured); },
      "The same instant at another offset keeps the value in state.");
}

fw::PlanModifierPtr KeepsStateInOtherCase() {
  return std::make_shared<KeepsStateWhenSame>(
      [](std::string_view state, std::string_view configured) {
        return freeipa::SameIgnoringCase(state, configured);
      },
      "The same name in other capitals keeps the value in state.");
}

}  // namespace brackenfold
