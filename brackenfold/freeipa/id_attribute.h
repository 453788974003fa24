// The "id" attribute every resource and data source declares alike.
#pragma once

#include "plugin/framework/schema.h"

namespace brackenfold {

// Computed once at create and kept from state in every later plan.
fw::Attribute ResourceIdAttribute();
fw::Attribute DataSourceIdAttribute();

}  // namespace brackenfold
