// Names FreeIPA keeps in lower case (logins, groups, hosts, host groups,
// automember rules, sudo command groups) or finds without case (HBAC and
// sudo rules): a configured name that differs from the held one only in
// case names the same object.
#pragma once

#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

// Replacement when the name changes other than in case; a change of case
// only (after an import by another spelling) is an update in place.
fw::PlanModifierPtr RequiresReplaceUnlessSameIgnoringCase();

// The same for host names, which FreeIPA also stores without a final dot.
fw::PlanModifierPtr RequiresReplaceUnlessSameHostName();

// Whether a planned host name replaces the held one, as the modifier above
// decides: unless both are known texts naming one host.
bool NamesAnotherHost(const tf::Value& held, const tf::Value& planned);

}  // namespace brackenfold
