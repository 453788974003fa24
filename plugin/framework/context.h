// What every call into provider code receives besides its request: the
// logger, and whether Terraform has asked the provider to stop.
#pragma once

#include <atomic>

#include "plugin/log/logger.h"

namespace fw {

class Context {
 public:
  Context(plugin::log::Logger logger, const std::atomic<bool>* stopped)
      : logger_(std::move(logger)), stopped_(stopped) {}

  // The host-facing structured logger, with the call's RPC and type as fields.
  const plugin::log::Logger& log() const { return logger_; }
  // True once StopProvider arrived: long operations should give up.
  bool Stopped() const { return stopped_ != nullptr && stopped_->load(std::memory_order_relaxed); }

 private:
  plugin::log::Logger logger_;
  const std::atomic<bool>* stopped_;
};

}  // namespace fw
