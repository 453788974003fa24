// Attribute plan modifiers: run in declaration order while a resource
// change is planned, each seeing the value the previous one left.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plugin/framework/data.h"
#include "plugin/framework/private_state.h"
#include "plugin/framework/schema.h"
#include "plugin/value/diagnostics.h"
#include "plugin/value/path.h"
#include "plugin/value/value.h"

namespace fw {

struct PlanModifierRequest {
  tf::Path path;
  tf::Value config_value;
  tf::Value state_value;  // null on create
  tf::Value plan_value;   // as left by the previous modifier
  const Data& config;
  const Data& plan;
  const Data& state;
  const PrivateState& private_state;  // the prior state's
};

struct PlanModifierResponse {
  tf::Value plan_value;
  bool requires_replace = false;
  tf::Diagnostics diagnostics;
};

class PlanModifier {
 public:
  virtual ~PlanModifier() = default;
  virtual std::string Description() const = 0;
  virtual std::string MarkdownDescription() const = 0;
  virtual void PlanModify(const PlanModifierRequest& req, PlanModifierResponse& resp) const = 0;
};

// Replacement when the planned value differs from the prior state's (never
// on create or destroy; an unknown plan value counts as different).
PlanModifierPtr RequiresReplace();
// The same, only while the configuration holds a value (unknown counts).
PlanModifierPtr RequiresReplaceIfConfigured();
// The same with a condition of the provider's: it sets requires_replace.
using RequiresReplaceCondition = std::function<void(const PlanModifierRequest&, PlanModifierResponse&)>;
PlanModifierPtr RequiresReplaceIf(RequiresReplaceCondition condition, std::string description,
                                  std::string markdown_description);
// Plans the prior state's value (null included) while the plan has an
// unknown and the configuration does not.
PlanModifierPtr UseStateForUnknown();

}  // namespace fw
