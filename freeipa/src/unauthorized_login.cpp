/*
 * Picks the error code from a table by exact rejection reason: one not listed keeps 5000 but still
 * fills Name and Message, while without a reason the two are left as Error sets them.
 */
#include "unauthorized_login.h"

#include <string_view>

namespace freeipa::detail {

Error unauthorizedHTTPResponseToFreeipaError(const HttpResponse& response) {
  static constexpr struct {
    std::string_view reason;
    int64_t code;
  } kReasons[] = {
      {"invalid-password", 1201},
      {"password-expired", 1202},
      {"krbprincipal-expired", 1203},
      {"user-locked", 1204},
  };
  Error e;
  e.Code = 5000;
  if (response.rejection_reason) {
    e.Name = e.Message = *response.rejection_reason;
    for (const auto& r : kReasons) {
      if (r.reason == *response.rejection_reason) e.Code = r.code;
    }
  }
  return e;
}

}  // namespace freeipa::detail
