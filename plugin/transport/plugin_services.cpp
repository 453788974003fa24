/*
 * Answers the host's side services, with OpenStreams joining the handler threads of long-lived
 * streams to the thread that stops the server. A stream handler registers its context, blocks
 * until the stream ends, and removes the context before returning. CloseAll must run before a
 * server shutdown that waits for handlers, since it is what makes them return.
 */
#include "plugin/transport/plugin_services.h"

namespace plugin::transport {

bool OpenStreams::Add(grpc::ServerContext* context) {
  std::lock_guard lock(mutex_);
  // Tested under the lock CloseAll takes, so a stream is either refused here or in the set that
  // gets cancelled.
  if (closing_) return false;
  open_.insert(context);
  return true;
}

void OpenStreams::Remove(grpc::ServerContext* context) {
  std::lock_guard lock(mutex_);
  open_.erase(context);
}

void OpenStreams::CloseAll() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // The lock is held throughout, so no handler can get past Remove and let gRPC destroy a
    // context still in use here.
    for (grpc::ServerContext* context : open_) context->TryCancel();
  }
  closed_.notify_all();
}

void OpenStreams::WaitUntilEnded(grpc::ServerContext* context) {
  std::unique_lock lock(mutex_);
  // A client that goes away only shows as a cancelled context, so look now and then.
  while (!closing_ && !context->IsCancelled()) closed_.wait_for(lock, std::chrono::milliseconds(250));
}

grpc::Status ControllerService::Shutdown(grpc::ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) {
  stop_.Request(StopReason::kShutdownCall);
  return grpc::Status::OK;
}

grpc::Status StdioService::StreamStdio(grpc::ServerContext* context, const google::protobuf::Empty*,
                                       grpc::ServerWriter<::plugin::StdioData>*) {
  if (streams_.Add(context)) {
    streams_.WaitUntilEnded(context);
    streams_.Remove(context);
  }
  return grpc::Status::OK;
}

grpc::Status BrokerService::StartStream(
    grpc::ServerContext* context, grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) {
  if (!streams_.Add(context)) return grpc::Status::OK;
  ::plugin::ConnInfo info;
  // Messages are discarded; Read returns false once the client finishes or the call is cancelled,
  // by CloseAll for instance.
  while (stream->Read(&info)) {
  }
  streams_.Remove(context);
  return grpc::Status::OK;
}

grpc::Status HealthService::Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest* request,
                                  grpc::health::v1::HealthCheckResponse* response) {
  // The whole server and the plug-in, as gRPC's own service answers them.
  if (!request->service().empty() && request->service() != "plugin") {
    return grpc::Status(grpc::StatusCode::NOT_FOUND, "unknown service");
  }
  response->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
  return grpc::Status::OK;
}

}  // namespace plugin::transport
