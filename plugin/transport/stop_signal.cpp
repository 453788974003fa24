/*
 * Keeps one stop reason under a mutex and announces its first setting twice: through a condition
 * variable to threads in Wait or WaitFor, and through an eventfd to threads that poll. Nothing
 * here resets the reason or drains the eventfd, so late waiters return at once.
 */
#include "plugin/transport/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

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

StopSignal::StopSignal() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void StopSignal::Request(StopReason reason) {
  {
    std::lock_guard lock(mutex_);
    if (reason_ != StopReason::kNone) return;
    reason_ = reason;
  }
  changed_.notify_all();
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
}

StopReason StopSignal::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return reason_ != StopReason::kNone; });
  return reason_;
}

StopReason StopSignal::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before any sleep, so a timeout of 0 just reads the reason.
  changed_.wait_for(lock, timeout, [this] { return reason_ != StopReason::kNone; });
  return reason_;
}

}  // namespace plugin::transport
