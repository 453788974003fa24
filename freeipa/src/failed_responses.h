// Reading the "failed" member of member results.
#pragma once

#include <simdjson.h>

#include "freeipa/failed_operations.h"
#include "freeipa/status.h"

namespace freeipa::detail {

// The two outer levels are plain maps (null leaves a level empty); each
// innermost list holds [name, reason] pairs.
Status DecodeFailedOperations(simdjson::dom::element value, FailedOperations& out);
Status DecodeFailedList(simdjson::dom::element value, failedOperations& out);

}  // namespace freeipa::detail
