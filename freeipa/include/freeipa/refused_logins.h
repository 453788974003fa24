// The logins FreeIPA refused, kept for as long as the record lives (a
// provider process): FreeIPA locks an account after a few refused logins in
// a row (6 in 60 s by default), so a login refused once is not sent again
// with the same host, user and password. Clients share it through their
// transports' options. Safe for concurrent use.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace freeipa {

class RefusedLogins {
 public:
  // The refusal an earlier login with these credentials got; none when
  // there was none.
  std::optional<Status> Find(std::string_view host, std::string_view user, std::string_view password) const;
  void Remember(std::string_view host, std::string_view user, std::string_view password, const Status& refusal);

 private:
  static std::string Key(std::string_view host, std::string_view user, std::string_view password);

  mutable std::mutex mu_;
  std::map<std::string, Status> refused_;
};

}  // namespace freeipa
