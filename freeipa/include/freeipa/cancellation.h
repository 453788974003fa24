// Lets its owner abort the requests that are running now on the transports
// that watch it; requests that start afterwards go ahead. Safe to use from
// any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace freeipa {

class Cancellation {
 public:
  // Every request running now ends with a "request cancelled" error.
  void CancelRunning() { epoch_.fetch_add(1, std::memory_order_relaxed); }

  // A request is cancelled once the epoch differs from the one it began in.
  uint64_t epoch() const { return epoch_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> epoch_{0};
};

}  // namespace freeipa
