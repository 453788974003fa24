// The FreeIPA simulator as a child process: started on a free port, stopped
// when the object goes. Level-free: it speaks only the simulator's control
// endpoints; a library level adds its admin client on top (testing/e2e).
//
//   std::string why;
//   auto sim = testkit::SimProcess::Start(&why);  // null when it cannot
//   sim->Fault(R"({"kind": "expire_sessions"})");
//   auto adds = sim->Requests("user_add");
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "freeipa/json.h"

namespace testkit {

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kAdminPassword = "Secret123";

class SimProcess {
 public:
  // Starts a fresh simulator; null (with `why`) when it is not built or does
  // not come up. `T` is SimProcess or a class derived from it that befriends
  // SimProcess for its default constructor.
  template <class T = SimProcess>
  static std::unique_ptr<T> Start(std::string* why) {
    std::unique_ptr<T> sim(new T());
    if (!sim->Launch(why)) return nullptr;
    return sim;
  }
  virtual ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& addr() const { return addr_; }  // 127.0.0.1:PORT
  const std::string& ca_file() const { return ca_file_; }
  const std::string& ca_pem() const { return ca_pem_; }

  // Control endpoints (the simulator's README); the reply body, "" on a
  // transport failure.
  std::string Post(const std::string& path, const std::string& body = "{}") const;
  std::string Get(const std::string& path) const;
  // The directory, the request log and the faults as they were at start.
  void Reset() const;
  // Arms one fault: `fault` is the JSON object, such as
  // {"kind": "expire_sessions"}. Fails the test when the simulator refuses it.
  void Fault(const std::string& fault) const;
  void ClearLog() const;

  // The JSON-RPC requests received since the last reset or clear for
  // `method` (every method when empty), each as its parsed body.
  std::vector<freeipa::Json> Requests(const std::string& method = "") const;
  // The keyword object of the last request for `method`; null when none.
  freeipa::Json LastOptions(const std::string& method) const;
  // The log entries of the requests to `path` (the login form, say), as the
  // simulator logged them.
  std::vector<freeipa::Json> LogEntries(const std::string& path) const;
  // Waits, five seconds at most, until every JSON-RPC request the
  // simulator received was answered (a client cut off leaves its request
  // running: FreeIPA finishes what it received).
  void WaitUntilAnswered() const;

 protected:
  SimProcess();

 private:
  class Control;

  bool Launch(std::string* why);
  std::string Request(const std::string& path, const std::string* body) const;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::string addr_, ca_file_, ca_pem_;
  std::unique_ptr<Control> control_;
};

}  // namespace testkit
