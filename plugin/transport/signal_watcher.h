// SIGINT and SIGTERM, taken off the process's threads and handed to a
// callback on a thread of their own.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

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

 private:
  std::function<void(int)> on_signal_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace plugin::transport
