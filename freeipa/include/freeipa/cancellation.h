// Lets its owner stop the transports that watch it: the requests running
// then end, and every request that starts later fails at once, waiters on a
// client's key locks included. A stop holds for good, as Terraform's
// StopProvider does. Safe to use from any thread.
#pragma once

#include <stop_token>

namespace freeipa {

class Cancellation {
 public:
  // Every request running now, and every one after, ends with a
  // "request cancelled" error.
  void Stop() { source_.request_stop(); }

  bool stopped() const { return source_.stop_requested(); }
  // For waits that must end at the stop.
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
};

}  // namespace freeipa
