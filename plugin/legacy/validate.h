// Configuration checks against an attribute map: required, conflicting
// and unknown keys, groups of which one must be set, whole numbers, each
// attribute's own check.
#pragma once

#include "plugin/legacy/schema.h"
#include "plugin/value/diagnostics.h"

namespace legacy {

// `config` is the whole configuration object; an attribute not in the map
// (a resource's implicit "id") may not be set.
tf::Diagnostics ValidateConfig(const AttributeMap& schema, const tf::Value& config);

}  // namespace legacy
