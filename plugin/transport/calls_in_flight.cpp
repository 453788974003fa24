#include "plugin/transport/calls_in_flight.h"

namespace plugin::transport {

// Lives as long as its call: gRPC frees it with the call, after the last
// operation (the reply and status) has completed.
class CountedCall : public grpc::experimental::Interceptor {
 public:
  explicit CountedCall(CallsInFlight& calls) : calls_(calls) { calls_.Begin(); }
  ~CountedCall() override { calls_.End(); }
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override { methods->Proceed(); }

 private:
  CallsInFlight& calls_;
};

namespace {

class CounterFactory : public grpc::experimental::ServerInterceptorFactoryInterface {
 public:
  explicit CounterFactory(CallsInFlight& calls) : calls_(calls) {}
  grpc::experimental::Interceptor* CreateServerInterceptor(grpc::experimental::ServerRpcInfo*) override {
    return new CountedCall(calls_);  // gRPC owns it
  }

 private:
  CallsInFlight& calls_;
};

}  // namespace

std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface> CallsInFlight::Counter() {
  return std::make_unique<CounterFactory>(*this);
}

void CallsInFlight::Begin() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void CallsInFlight::End() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  changed_.notify_all();
}

bool CallsInFlight::WaitUntilNone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

}  // namespace plugin::transport
