/*
 * Passes gRPC's log lines from its process-wide hook to a logger held in one mutex-guarded slot,
 * which GrpcLogRoute fills and empties.
 */
#include "plugin/transport/grpc_log_route.h"

#include <grpc/support/log.h>

#include <memory>
#include <mutex>
#include <string>

namespace plugin::transport {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<const log::Logger> logger;
};

Slot& TheSlot() {
  static Slot slot;
  return slot;
}

void Forward(gpr_log_func_args* args) {
  std::shared_ptr<const log::Logger> logger;
  {
    std::lock_guard lock(TheSlot().mutex);
    // Copied out so that the lock is not held while logging and the logger outlives a route that
    // ends meanwhile.
    logger = TheSlot().logger;
  }
  if (logger == nullptr) return;
  log::Level level = log::Level::kError;
  if (args->severity == GPR_LOG_SEVERITY_DEBUG) level = log::Level::kDebug;
  if (args->severity == GPR_LOG_SEVERITY_INFO) level = log::Level::kInfo;
  if (!logger->Enabled(level)) return;
  std::string caller = std::string(args->file ? args->file : "") + ":" + std::to_string(args->line);
  logger->Log(level, args->message ? args->message : "", {{"@caller", caller}});
}

}  // namespace

GrpcLogRoute::GrpcLogRoute(const log::Logger& logger) {
  {
    // Filled before the hook is installed, so that the first forwarded line finds a logger.
    std::lock_guard lock(TheSlot().mutex);
    TheSlot().logger = std::make_shared<const log::Logger>(logger.Named("grpc"));
  }
  gpr_set_log_function(Forward);
}

GrpcLogRoute::~GrpcLogRoute() {
  // The hook itself stays installed; Forward finds the slot empty and returns.
  std::lock_guard lock(TheSlot().mutex);
  TheSlot().logger.reset();
}

}  // namespace plugin::transport
