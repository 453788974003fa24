// A reply built ahead on its own thread and handed to the first call that
// asks for it. Terraform's first call to a provider process is nearly always
// for the schema, and building it overlaps with the transport's start-up
// (TLS material, gRPC) instead of following it.
#pragma once

#include <grpcpp/support/status.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "plugin/thread/away_from_caller.h"

namespace plugin::server::adapter {

template <class Resp>
class PrefetchedReply {
 public:
  PrefetchedReply() = default;
  ~PrefetchedReply() {
    if (thread_.joinable()) thread_.join();
  }
  PrefetchedReply(const PrefetchedReply&) = delete;
  PrefetchedReply& operator=(const PrefetchedReply&) = delete;

  void Start(std::function<grpc::Status(Resp*)> build) {
    std::lock_guard lock(mutex_);
    std::packaged_task<Built()> task([build = std::move(build)] {
      Built built;
      built.status = build(&built.reply);
      return built;
    });
    built_ = task.get_future();
    if (thread_.joinable()) thread_.join();
    thread_ = thread::StartAwayFromCaller(std::move(task));
  }

  // The reply built ahead, moved into `resp`: once, and only if Start ran.
  std::optional<grpc::Status> Take(Resp* resp) {
    std::unique_lock lock(mutex_);
    if (!built_.valid()) return std::nullopt;
    std::future<Built> built = std::move(built_);
    lock.unlock();
    Built ready = built.get();
    resp->Swap(&ready.reply);
    return ready.status;
  }

 private:
  struct Built {
    Resp reply;
    grpc::Status status;
  };

  std::mutex mutex_;
  std::future<Built> built_;
  std::thread thread_;
};

}  // namespace plugin::server::adapter
