#include "plugin/transport/signal_watcher.h"

#include <pthread.h>
#include <signal.h>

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
  thread_ = std::thread([this, set] {
    while (true) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (stopping_.load()) return;
      on_signal_(signal);
    }
  });
}

SignalWatcher::~SignalWatcher() {
  stopping_.store(true);
  // A signal aimed at the watcher's own thread wakes it without reaching anyone else.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

}  // namespace plugin::transport
