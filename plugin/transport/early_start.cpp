#include "plugin/transport/early_start.h"

#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "plugin/thread/away_from_caller.h"
#include "plugin/transport/handshake.h"

// Bounds of the start-up text, set by cmake/startup_order.ld; null elsewhere.
extern "C" {
extern const char provider_startup_text_begin[] __attribute__((weak, visibility("hidden")));
extern const char provider_startup_text_end[] __attribute__((weak, visibility("hidden")));
}

namespace plugin::transport {
namespace {

#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;
#endif

bool LinkedWithStartupOrder() {
  return provider_startup_text_begin != nullptr && provider_startup_text_end != nullptr;
}

// A page fault costs about what mapping ten pages in one call does (far
// more under virtualisation), and a start would fault on most of the
// start-up text, from several threads, 64 KiB at a time.
void MapStartupText() {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(provider_startup_text_begin) & ~(page - 1);
  const auto end = reinterpret_cast<uintptr_t>(provider_startup_text_end);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
}

// Whether the host started this process and sent its certificate: then
// Serve will need ours. The environment is all a constructor can read.
bool HostWantsTls() {
  const char* cookie = std::getenv(std::string(kMagicCookieKey).c_str());
  const char* client_cert = std::getenv("PLUGIN_CLIENT_CERT");
  return cookie != nullptr && cookie == kMagicCookieValue && client_cert != nullptr && *client_cert != '\0';
}

// Set up once, by the constructor below, before main and any other thread.
class EarlyStart {
 public:
  void Begin(bool make_certificate) {
    // The thread takes no signals: the signal watcher is not there yet.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      thread_ = thread::StartAwayFromCaller([this, make_certificate] {
        MapStartupText();
        if (make_certificate) certificate_ = GenerateCertificate();
      });
    } catch (const std::system_error&) {
      // Serve makes the certificate itself.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  std::optional<Result<Certificate>> TakeCertificate() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) thread_.join();
    return std::exchange(certificate_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::thread thread_;
  std::optional<Result<Certificate>> certificate_;
};

// Never destroyed: a thread still running at exit must not meet a
// destructor that ends the process.
EarlyStart& Instance() {
  static EarlyStart* instance = new EarlyStart;
  return *instance;
}

// First among the program's constructors.
__attribute__((constructor(101))) void BeginEarlyStart() {
  // Two malloc arenas for all threads: gRPC's threads would each make one,
  // and a process lives for one walk, so their pages cost more in faults
  // than their locks would save. One alone makes the start's threads wait
  // on each other: the first schema came 3 ms later.
  mallopt(M_ARENA_MAX, 2);
  if (!LinkedWithStartupOrder()) return;
  Instance().Begin(HostWantsTls());
}

}  // namespace

std::optional<Result<Certificate>> TakeEarlyCertificate() {
  if (!LinkedWithStartupOrder()) return std::nullopt;
  return Instance().TakeCertificate();
}

}  // namespace plugin::transport
