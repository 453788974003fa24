// The idle limit both providers take from FREEIPA_IDLE_TIMEOUT: whole
// seconds a request may go without moving data, 0 for no limit.
#pragma once

#include <chrono>
#include <string_view>

#include "freeipa/status.h"

namespace freeipa {

inline constexpr const char* kIdleTimeoutVariable = "FREEIPA_IDLE_TIMEOUT";

// The variable's text as a limit; empty (unset) gives the transport's
// default. Anything but a whole number of seconds is refused.
Result<std::chrono::seconds> IdleTimeoutFromText(std::string_view text);

}  // namespace freeipa
