// The services go-plugin's host expects beside the provider: the controller
// (Shutdown), the stdio stream, the connection broker and the health check.
#pragma once

#include <mutex>
#include <set>

#include "grpc_broker.grpc.pb.h"
#include "grpc_controller.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"
#include "health.grpc.pb.h"
#include "plugin/transport/stop_signal.h"

namespace plugin::transport {

// The host keeps the stdio and broker streams open for the plug-in's whole
// life; gRPC's shutdown would wait for them, so they are ended first.
class OpenStreams {
 public:
  // False once closing: the stream should end at once.
  bool Add(grpc::ServerContext* context);
  void Remove(grpc::ServerContext* context);
  // Cancels every open stream and every one opened later.
  void CloseAll();
  // Blocks until the stream is cancelled or closing starts.
  void WaitUntilEnded(grpc::ServerContext* context);

 private:
  std::mutex mutex_;
  std::condition_variable closed_;
  std::set<grpc::ServerContext*> open_;
  bool closing_ = false;
};

class ControllerService final : public ::plugin::GRPCController::Service {
 public:
  explicit ControllerService(StopSignal& stop) : stop_(stop) {}
  // Only asks for the stop: shutting the server down here would wait for
  // this very call to end.
  grpc::Status Shutdown(grpc::ServerContext* context, const ::plugin::Empty* request,
                        ::plugin::Empty* response) override;

 private:
  StopSignal& stop_;
};

// Logs go straight to stderr, so the stream stays open and silent.
class StdioService final : public ::plugin::GRPCStdio::Service {
 public:
  explicit StdioService(OpenStreams& streams) : streams_(streams) {}
  grpc::Status StreamStdio(grpc::ServerContext* context, const google::protobuf::Empty* request,
                           grpc::ServerWriter<::plugin::StdioData>* writer) override;

 private:
  OpenStreams& streams_;
};

// The provider protocols never broker a connection: the stream is drained.
class BrokerService final : public ::plugin::GRPCBroker::Service {
 public:
  explicit BrokerService(OpenStreams& streams) : streams_(streams) {}
  grpc::Status StartStream(grpc::ServerContext* context,
                           grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) override;

 private:
  OpenStreams& streams_;
};

// The host's ping asks about "plugin". gRPC's own health service would do,
// but it runs on the callback API, whose completion queue starts threads of
// its own in every process.
class HealthService final : public grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext* context, const grpc::health::v1::HealthCheckRequest* request,
                     grpc::health::v1::HealthCheckResponse* response) override;
};

}  // namespace plugin::transport
