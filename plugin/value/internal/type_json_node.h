// Type JSON from an already parsed JSON document.
#pragma once

#include "plugin/value/internal/json_tree.h"
#include "plugin/value/type.h"

namespace tf {

Result<Type> TypeFromJsonNode(const JsonNode& node);

}  // namespace tf
