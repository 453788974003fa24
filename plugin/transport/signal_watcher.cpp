/*
 * Takes SIGINT and SIGTERM as data read from a signalfd. The constructor blocks both and opens the
 * descriptor; WaitForStop polls it beside the stop signal's wake_fd, runs the callback for each
 * signal read, and looks at the stop again on every turn.
 */
#include "plugin/transport/signal_watcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace plugin::transport {
namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

SignalWatcher::~SignalWatcher() {
  if (signal_fd_ >= 0) ::close(signal_fd_);
}

StopReason SignalWatcher::WaitForStop(const StopSignal& stop) const {
  while (true) {
    if (StopReason reason = stop.WaitFor(std::chrono::milliseconds(0)); reason != StopReason::kNone) return reason;
    if (signal_fd_ < 0) return stop.Wait();
    pollfd fds[] = {{signal_fd_, POLLIN, 0}, {stop.wake_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return stop.Wait();
    signalfd_siginfo info;
    // The descriptor is non-blocking, so a read fails once it is drained; the outer loop then sees
    // a stop the callback may have requested.
    while (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      on_signal_(static_cast<int>(info.ssi_signo));
    }
  }
}

}  // namespace plugin::transport
