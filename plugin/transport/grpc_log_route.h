// gRPC's own log lines, sent through our logger instead of raw to stderr.
#pragma once

#include "plugin/log/logger.h"

namespace plugin::transport {

// While one exists, gRPC's messages go to `logger` at their own level.
// gRPC's hook is process-wide and takes no context, so the logger sits in
// the one process-wide slot; after the route ends gRPC's messages are dropped.
class GrpcLogRoute {
 public:
  explicit GrpcLogRoute(const log::Logger& logger);
  ~GrpcLogRoute();

  GrpcLogRoute(const GrpcLogRoute&) = delete;
  GrpcLogRoute& operator=(const GrpcLogRoute&) = delete;
};

}  // namespace plugin::transport
