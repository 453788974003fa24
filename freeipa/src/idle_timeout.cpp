/*
 * Turns a text into an idle timeout, taking the transport's default when it is empty.
 */
#include "freeipa/idle_timeout.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "freeipa/transport.h"

namespace freeipa {

Result<std::chrono::seconds> IdleTimeoutFromText(std::string_view text) {
  if (text.empty()) return Transport::kDefaultIdleTimeout;
  int64_t seconds = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars stops at the first non-digit, so "30s" parses as 30 and only the `end` test refuses
  // it.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0) {
    return Status::FromText(std::string(kIdleTimeoutVariable) +
                            ": want a whole number of seconds (0 for no limit), got \"" + std::string(text) + "\"");
  }
  return std::chrono::seconds(seconds);
}

}  // namespace freeipa
