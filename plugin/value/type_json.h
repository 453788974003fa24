// Reading Terraform's type JSON (the bytes of Schema.Attribute.type).
#pragma once

#include <string_view>

#include "plugin/value/result.h"
#include "plugin/value/type.h"

namespace tf {

// Parses type JSON such as "string" or ["map",["list","bool"]]. Anything
// after the type description is an error, as in Terraform.
Result<Type> ParseTypeJson(std::string_view json);

}  // namespace tf
