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
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // The first request counts; later ones change nothing.
  void Request(StopReason reason);
  StopReason Wait() const;
  // The reason, or kNone when no stop was requested within `timeout`.
  StopReason WaitFor(std::chrono::milliseconds timeout) const;
  // Readable once a stop was requested, for a thread that waits on other
  // descriptors too.
  int wake_fd() const { return wake_fd_; }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  StopReason reason_ = StopReason::kNone;
  int wake_fd_ = -1;
};

}  // namespace plugin::transport
