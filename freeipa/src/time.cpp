/*
 * Converts between calendar fields, RFC 3339 text and seconds since 1970 in UTC, kept with
 * nanoseconds and an offset. Parsing checks the text field by field and hands the numbers to Date,
 * which folds them into seconds and leaves the last carry to FromUnix. Formatting goes the other
 * way, adding the offset back before it splits the time into fields.
 */
#include "freeipa/time.h"

#include <cstdio>

#include "civil_time.h"

namespace freeipa {
namespace {

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 86400) is -1, not 0, so the
// second before 1970 belongs to the day before.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// False when fewer than n characters remain, so callers may ask past the end; out may hold a
// partial number after a failure.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

Time Time::FromUnix(int64_t seconds, int32_t nanos, int32_t offset_seconds) {
  Time t;
  // Nanoseconds of -1 take one from the seconds and become 999999999.
  seconds += FloorDiv(nanos, 1000000000);
  nanos = static_cast<int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  t.unix_ = seconds;
  t.nanos_ = nanos;
  t.offset_ = offset_seconds;
  return t;
}

Time Time::Date(int year, int month, int day, int hour, int minute, int second, int32_t nanos,
                int32_t offset_seconds) {
  int64_t y = year + FloorDiv(month - 1, 12);
  int m = static_cast<int>(month - 1 - FloorDiv(month - 1, 12) * 12) + 1;
  // Counting from the first of the month lets a day overflow: day 0 is the last day of the month
  // before.
  int64_t days = detail::DaysFromCivil(y, m, 1) + (day - 1);
  int64_t local = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return FromUnix(local - offset_seconds, nanos, offset_seconds);
}

bool Time::IsZero() const { return unix_ == -62135596800 && nanos_ == 0; }

Result<std::string> Time::FormatRFC3339() const {
  int64_t local = unix_ + offset_;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  int64_t y;
  int m, d;
  detail::CivilFromDays(days, y, m, d);
  if (y < 0 || y > 9999) {
    return Status::FromText("time year " + std::to_string(y) + " outside of range [0,9999]");
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d",
                        static_cast<long long>(y), m, d, static_cast<int>(secs / 3600),
                        static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  std::string out(buf, n);
  if (nanos_ != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", nanos_);
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (offset_ == 0) {
    out.push_back('Z');
  } else {
    int off = offset_ / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 60, off % 60);
    out += buf;
  }
  return out;
}

Result<Time> Time::ParseRFC3339(std::string_view s) {
  auto bad = [&] { return Status::FromText("parsing time \"" + std::string(s) + "\" as RFC 3339"); };
  int y, mo, d, h, mi, sec;
  // The length is tested before s[4] and later characters are indexed; 20 is the shortest full
  // form, ending in Z.
  if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, sec)) {
    return bad();
  }
  // Date would roll 29 February 2025 over to 1 March, so the ranges must be refused here.
  if (mo < 1 || mo > 12 || d < 1 || d > detail::DaysInMonth(y, mo) || h > 23 || mi > 59 ||
      sec > 59) {
    return Status::Wrap("parsing time \"" + std::string(s) + "\"", Status::FromText("field out of range"));
  }
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    int scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits past the ninth are read but dropped; ".5" gives 5 * 100000000.
      if (pos - start < 9) {
        nanos += (s[pos] - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    if (pos == start) return bad();
  }
  int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  return Date(y, mo, d, h, mi, sec, nanos, offset);
}

// A text that does not parse matches nothing, not even itself.
bool SameInstant(std::string_view a, std::string_view b) {
  auto first = Time::ParseRFC3339(a);
  auto second = Time::ParseRFC3339(b);
  return first.ok() && second.ok() && first->Unix() == second->Unix();
}

}  // namespace freeipa
