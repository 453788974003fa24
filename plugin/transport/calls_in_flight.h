// The calls the server is running, each from the moment gRPC hands it to a
// handler until its reply has been written and the call is freed. Stopping
// waits for none to be left rather than for the host to close its
// connection: the host closes it only after the Shutdown reply, one more
// round trip on the way to the process's exit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <grpcpp/support/server_interceptor.h>

namespace plugin::transport {

class CallsInFlight {
 public:
  // Counts every call of the server it is given to (ServerBuilder's
  // interceptor creators); must outlive that server's calls.
  std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface> Counter();
  // True once no call is left, false when one still is after `timeout`.
  bool WaitUntilNone(std::chrono::milliseconds timeout) const;

 private:
  friend class CountedCall;
  void Begin();
  void End();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int running_ = 0;
};

}  // namespace plugin::transport
