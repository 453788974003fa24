// SIGINT and SIGTERM, taken off the process's threads and handed to a
// callback on the thread that waits for the stop: no thread of their own,
// one fewer for the process's exit to end.
#pragma once

#include <functional>

#include "plugin/transport/stop_signal.h"

namespace plugin::transport {

class SignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, so every thread started
  // afterwards (gRPC's included) leaves them to the watcher. Make it before
  // anything starts threads.
  explicit SignalWatcher(std::function<void(int signal)> on_signal);
  // Stops watching. The signals stay blocked: the process is about to end,
  // and an interrupt that arrives now must not kill it.
  ~SignalWatcher();

  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // Hands each signal that arrives to the callback, on the calling thread,
  // until `stop` has a reason, and returns it.
  StopReason WaitForStop(const StopSignal& stop) const;

 private:
  std::function<void(int)> on_signal_;
  int signal_fd_ = -1;
};

}  // namespace plugin::transport
