// Decimal integer text as Go's strconv.ParseInt(text, 10, 64) reads it, with
// its error texts, which reach the user.
#pragma once

#include <cstdint>
#include <string_view>

#include "freeipa/status.h"

namespace quillmoss::utils {

// An optional "+" or "-" then decimal digits, nothing else.
freeipa::Result<int64_t> ParseInt64(std::string_view text);

}  // namespace quillmoss::utils
