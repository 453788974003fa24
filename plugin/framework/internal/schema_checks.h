// The framework's self-checks of a schema, run when the provider's schema is
// served.
#pragma once

#include "plugin/framework/schema.h"
#include "plugin/value/diagnostics.h"

namespace fw {

// What kind of schema is checked: the rules differ slightly.
enum class SchemaOwner { kProvider, kResource, kDataSource };

// Names, reserved names, flag combinations, defaults only on computed
// resource attributes and only of the attribute's kind, no plan modifiers
// outside resources.
tf::Diagnostics CheckSchema(const Schema &schema, SchemaOwner owner);

}  // namespace fw
