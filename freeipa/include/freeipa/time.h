// A point in time with the UTC offset it was given in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "freeipa/status.h"

namespace freeipa {

class Time {
 public:
  // 0001-01-01T00:00:00Z, the zero time.
  Time() = default;

  static Time FromUnix(int64_t seconds, int32_t nanos = 0, int32_t offset_seconds = 0);
  // Fields are not checked; out-of-range values roll over.
  static Time Date(int year, int month, int day, int hour, int minute, int second,
                   int32_t nanos = 0, int32_t offset_seconds = 0);
  // Date, "T", time of day, optional fraction, then "Z" or "+hh:mm"/"-hh:mm".
  static Result<Time> ParseRFC3339(std::string_view text);

  int64_t Unix() const { return unix_; }
  int32_t Nanosecond() const { return nanos_; }
  int32_t OffsetSeconds() const { return offset_; }
  bool IsZero() const;
  Time UTC() const { return FromUnix(unix_, nanos_, 0); }
  // Same instant, whatever the offsets.
  bool Equal(const Time& other) const { return unix_ == other.unix_ && nanos_ == other.nanos_; }
  bool operator==(const Time& other) const = default;

  // RFC 3339 with this time's own offset; the fraction only when not zero,
  // trailing zeros dropped. Fails outside the years 0 to 9999.
  Result<std::string> FormatRFC3339() const;

 private:
  int64_t unix_ = -62135596800;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

// Whether two RFC 3339 texts name one second, whatever their offsets:
// FreeIPA keeps a time to the second, in UTC, so both are one value to it.
// False when either does not parse.
bool SameInstant(std::string_view a, std::string_view b);

}  // namespace freeipa
