/*
 * Hands out one live LoginSession per host, user and password, shared by those who ask for it.
 */
#include "freeipa/shared_sessions.h"

#include "login_session.h"

namespace freeipa {

std::shared_ptr<detail::LoginSession> SharedSessions::For(const std::string& host, const std::string& user,
                                                          const std::string& password) {
  std::string key;
  key.reserve(host.size() + user.size() + password.size() + 2);
  key.append(host).push_back('\0');
  key.append(user).push_back('\0');
  key.append(password);
  std::lock_guard lock(mu_);
  // Held weakly, so a session ends with its last user; its entry stays and is refilled on the next
  // request. The lock covers creation, so two callers cannot each make one.
  std::weak_ptr<detail::LoginSession>& kept = sessions_[key];
  if (auto session = kept.lock()) return session;
  auto session = std::make_shared<detail::LoginSession>(host, user, password);
  kept = session;
  return session;
}

}  // namespace freeipa
