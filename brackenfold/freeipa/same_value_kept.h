// A configured text that FreeIPA takes as the value the state holds, in
// another form: the plan keeps the state's text, so no change is planned
// that no request would carry. Terraform takes a prior value planned in
// place of the configured one.
#pragma once

#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

// A time at another offset, or with another fraction of a second: FreeIPA
// keeps times to the second, in UTC.
fw::PlanModifierPtr KeepsStateAtSameInstant();

// A user name in other capitals: FreeIPA finds users without case and
// stores their names lower-cased.
fw::PlanModifierPtr KeepsStateInOtherCase();

}  // namespace brackenfold
