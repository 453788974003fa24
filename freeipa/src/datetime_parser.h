// FreeIPA's time values: {"__datetime__": "YYYYMMDDhhmmssZ"}.
#pragma once

#include <string_view>

#include "freeipa/json.h"
#include "freeipa/time.h"

namespace freeipa::detail {

// Reads the "__datetime__" member of one JSON object (other keys are
// ignored) as an instant in UTC.
Result<Time> tryParseFreeIPADatetimeMap(const Json::Object& object);
Result<Time> ParseFreeIPADatetime(std::string_view text);

}  // namespace freeipa::detail
