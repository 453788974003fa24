// Timestamps in the layouts the host expects.
#pragma once

#include <chrono>
#include <string>

namespace plugin::log {

// "2006-01-02T15:04:05.000000Z07:00" in local time: the host refuses a
// structured line whose timestamp has any other layout.
std::string FormatJsonTimestamp(std::chrono::system_clock::time_point when);

// "2006/01/02 15:04:05 " in local time: the standard text logger's prefix.
std::string FormatTextTimestamp(std::chrono::system_clock::time_point when);

}  // namespace plugin::log
