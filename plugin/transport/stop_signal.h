// How the serving thread learns that it is time to stop, and from whom.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace plugin::transport {

enum class StopReason { kNone, kShutdownCall, kInterrupt, kTerminate };

std::string_view StopReasonName(StopReason reason);

class StopSignal {
 public:
  // The first request counts; later ones change nothing.
  void Request(StopReason reason);
  StopReason Wait() const;
  // The reason, or kNone when no stop was requested within `timeout`.
  StopReason WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  StopReason reason_ = StopReason::kNone;
};

}  // namespace plugin::transport
