// Configuration checks against an attribute map: required, conflicting
// and unknown keys, whole numbers.
#pragma once

#include "plugin/legacy/schema.h"
#include "plugin/value/diagnostics.h"

namespace legacy {

// `config` is the whole configuration object; an attribute not in the map
// (a resource's implicit "id") may not be set.
tf::Diagnostics ValidateConfig(const AttributeMap& schema, const tf::Value& config);

}  // namespace legacy
