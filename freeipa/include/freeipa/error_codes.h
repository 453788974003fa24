// FreeIPA's error codes that callers act on (ipalib/errors.py), and the
// questions asked of a failed command. Each answer comes from the failure's
// kind and FreeIPA's code, never from the text, which also holds names the
// user chose.
#pragma once

#include <cstdint>

#include "freeipa/status.h"

namespace freeipa {

inline constexpr int64_t kNotFoundCode = 4001;
// An add of what the object holds already (a sudo option, an entry).
inline constexpr int64_t kDuplicateEntryCode = 4002;
inline constexpr int64_t kAttrValueNotFoundCode = 4026;
// A name that finds several entries (a short host name of two hosts).
inline constexpr int64_t kSingleMatchExpectedCode = 4027;
inline constexpr int64_t kEmptyModlistCode = 4202;
// A removal that would leave a protected group (admins, ipaservers) without
// its last user or host.
inline constexpr int64_t kLastMemberCode = 4308;

// FreeIPA answered the command with its error `code`, behind any wrappers.
bool HasErrorCode(const Status& status, int64_t code);

// The object does not exist.
bool IsNotFound(const Status& status);
// A modify that would change nothing.
bool IsEmptyModlist(const Status& status);
// A value to take off that the object does not hold.
bool IsAttrValueNotFound(const Status& status);

}  // namespace freeipa
