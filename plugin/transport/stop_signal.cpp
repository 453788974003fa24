#include "plugin/transport/stop_signal.h"

namespace plugin::transport {

std::string_view StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::kNone: return "none";
    case StopReason::kShutdownCall: return "shutdown requested by the host";
    case StopReason::kInterrupt: return "interrupted";
    case StopReason::kTerminate: return "terminated";
  }
  return "none";
}

void StopSignal::Request(StopReason reason) {
  {
    std::lock_guard lock(mutex_);
    if (reason_ != StopReason::kNone) return;
    reason_ = reason;
  }
  changed_.notify_all();
}

StopReason StopSignal::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return reason_ != StopReason::kNone; });
  return reason_;
}

StopReason StopSignal::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return reason_ != StopReason::kNone; });
  return reason_;
}

}  // namespace plugin::transport
