// Runs the FreeIPA simulator as a child process for one test.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace freeipa::testing {

class SimProcess {
 public:
  // Starts the simulator; nullopt (with `why` filled) when it is not built
  // or does not come up.
  static std::unique_ptr<SimProcess> Start(std::string* why);
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();

  const std::string& host() const { return host_; }  // "127.0.0.1:PORT"
  const std::string& ca_pem() const { return ca_pem_; }

  // Control endpoints; the body of the reply, or "" on a transport failure.
  std::string Post(const std::string& path, const std::string& body = "{}") const;
  std::string Get(const std::string& path) const;

 private:
  SimProcess() = default;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string host_;
  std::string ca_pem_;
};

}  // namespace freeipa::testing
