// Computed attributes: nothing configures them, so a configuration's diff
// never holds them (DiffAttributes skips them); the callbacks set them,
// and the plan decides what Terraform shows until then.
#pragma once

#include "plugin/legacy/diff.h"
#include "plugin/legacy/schema.h"

namespace legacy {

// What a plan gives a computed attribute: on a create, unknown, or null
// where it is cleared_at_plan; otherwise the prior state's value, or null
// where a cleared_at_plan attribute holds a non-empty one.
tf::Value PlannedComputed(const Attribute& a, const tf::Value& prior, bool create);

// A removal for each cleared_at_plan attribute the prior state holds
// non-empty: what makes the plan a change, and what the apply's callback
// sees change (the prior value, then none).
void AddClearances(const AttributeMap& schema, const AttributeValues& prior, ResourceDiff& diff);

}  // namespace legacy
