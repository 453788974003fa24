// The host's rules before anything reaches FreeIPA: which configurations
// are refused, how the generated enrolment password carries over from
// one state to the next, and which managed-by hosts are planned.
#pragma once

#include "plugin/framework/resource.h"

namespace quillmoss {

// "random" true together with a user password is refused, and so is an
// empty name among the managed-by hosts.
void ValidateHostConfig(const fw::ValidateConfigRequest& req, fw::ValidateConfigResponse& resp);

// Runs on every plan; a destroy plan is left alone.
void ModifyHostPlan(const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp);

}  // namespace quillmoss
