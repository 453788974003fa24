// The host's rules before anything reaches FreeIPA: which configurations
// are refused, how the generated enrolment password carries over from
// one state to the next, and which managed-by hosts are planned.
#pragma once

#include "plugin/framework/resource.h"

namespace quillmoss {

// The private state's record that the last read found the host enrolled
// (freeipa/enrolled_host.h): each read writes it from its show, a create or
// a password sent clears it.
inline constexpr const char* kEnrolledKey = "enrolled";

// Whether a configured "userpassword" gives the host one: set, and not
// emptied (an empty one is none, as one taken out). Unknown counts.
bool GivesPassword(const fw::String& password);

// "random" true together with a user password is refused, and so is an
// empty name among the managed-by hosts.
void ValidateHostConfig(const fw::ValidateConfigRequest& req, fw::ValidateConfigResponse& resp);

// Runs on every plan; a destroy plan is left alone. A new one-time password
// for a host the last read found enrolled, which FreeIPA refuses on a
// modify, is warned about unless the plan replaces the host.
void ModifyHostPlan(const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp);

}  // namespace quillmoss
