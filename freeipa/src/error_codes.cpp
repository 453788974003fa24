/*
 * Matches a Status against particular server error codes, with the three named checks differing
 * only in the constant they pass on.
 */
#include "freeipa/error_codes.h"

namespace freeipa {

bool HasErrorCode(const Status& status, int64_t code) {
  // A status of another kind matches no code.
  if (status.kind() != Status::Kind::kServerError) return false;
  const Error* error = status.FindError();
  return error != nullptr && error->Code == code;
}

bool IsNotFound(const Status& status) { return HasErrorCode(status, kNotFoundCode); }
bool IsEmptyModlist(const Status& status) { return HasErrorCode(status, kEmptyModlistCode); }
bool IsAttrValueNotFound(const Status& status) { return HasErrorCode(status, kAttrValueNotFoundCode); }

}  // namespace freeipa
