/*
 * Remembers which logins were refused and with what Status, so that a caller can look one up
 * before trying it again. One mutex guards the map for both lookup and insertion.
 */
#include "freeipa/refused_logins.h"

namespace freeipa {

std::string RefusedLogins::Key(std::string_view host, std::string_view user, std::string_view password) {
  std::string key;
  key.reserve(host.size() + user.size() + password.size() + 2);
  // The NUL separators keep user "ab" with password "c" apart from user "a" with password "bc".
  key.append(host).push_back('\0');
  key.append(user).push_back('\0');
  key.append(password);
  return key;
}

std::optional<Status> RefusedLogins::Find(std::string_view host, std::string_view user,
                                          std::string_view password) const {
  std::lock_guard lock(mu_);
  auto it = refused_.find(Key(host, user, password));
  if (it == refused_.end()) return std::nullopt;
  // Returns a copy, made while the lock is still held.
  return it->second;
}

void RefusedLogins::Remember(std::string_view host, std::string_view user, std::string_view password,
                             const Status& refusal) {
  std::lock_guard lock(mu_);
  // A later refusal of the same login replaces the earlier one.
  refused_.insert_or_assign(Key(host, user, password), refusal);
}

}  // namespace freeipa
