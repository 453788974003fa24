// The logins of one process that clients share: clients of one server and
// one account whose transports share this record log in once for all of
// them, and one client's renewed login serves the others. Each client keeps
// its own transport (TLS settings, proxy use, cancellation). Safe for
// concurrent use.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace freeipa {

namespace detail {
class LoginSession;
}  // namespace detail

class SharedSessions {
 public:
  // The session of these credentials while a client holds it; otherwise a
  // new one, not yet logged in, that later callers get until its clients
  // are gone.
  std::shared_ptr<detail::LoginSession> For(const std::string& host, const std::string& user,
                                            const std::string& password);

 private:
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<detail::LoginSession>> sessions_;
};

}  // namespace freeipa
