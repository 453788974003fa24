/*
 * Reads single JSON values and texts as booleans, integers, times and serial numbers for the
 * member decoder. The functions that take an element look at its JSON type first and hand texts on
 * to the text parsers. Failure is a plain false, or an empty string for a serial, and the caller
 * words the refusal.
 */
#include "decode_values.h"

#include <string>

#include "civil_time.h"
#include "datetime_parser.h"

namespace freeipa::detail {

using simdjson::dom::element;
using ET = simdjson::dom::element_type;

bool ParseBool(std::string_view s, bool& out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    // The comma operator stores the flag and then returns true for "recognised". The match is
    // exact, so "tRUE" and "yes" fail.
    if (s == t) return out = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return out = false, true;
  }
  return false;
}

bool ParseInt(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // A lone sign is refused just like an empty text.
  if (s.empty()) return false;
  // The magnitude as unsigned so that the most negative value fits.
  uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (__builtin_mul_overflow(mag, 10u, &mag) || __builtin_add_overflow(mag, uint64_t(c - '0'), &mag)) {
      return false;
    }
  }
  if (neg) {
    // The negative range reaches one further: -9223372036854775808 has the magnitude 2^63, which
    // INT64_MAX cannot hold. Subtracting from zero in unsigned arithmetic wraps without overflow
    // to the right bit pattern.
    if (mag > uint64_t{1} << 63) return false;
    out = static_cast<int64_t>(0 - mag);
  } else {
    if (mag > uint64_t{INT64_MAX}) return false;
    out = static_cast<int64_t>(mag);
  }
  return true;
}

bool ParseTimeElement(element e, Time& out) {
  if (e.type() != ET::OBJECT) return false;
  std::optional<element> v;
  for (auto kv : ObjectOf(e)) {
    // Other keys are skipped, and the last of repeated keys wins, as in DecodeEntity.
    if (kv.key == "__datetime__") v = kv.value;
  }
  if (!v || v->type() != ET::STRING) return false;
  Result<Time> t = ParseFreeIPADatetime(Str(*v));
  if (!t.ok()) return false;
  out = *t;
  return true;
}

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "007" becomes "7" and "000" becomes "0". The result is not empty for a text of digits, which
// matters because SerialOf uses the empty string for failure.
std::string WithoutLeadingZeros(std::string_view digits) {
  size_t i = digits.find_first_not_of('0');
  return i == std::string_view::npos ? std::string("0") : std::string(digits.substr(i));
}

constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads n digits at s[i] (n == 0: one or two) into out and moves i past them.
bool Digits(std::string_view s, size_t& i, size_t n, int& out) {
  size_t start = i;
  size_t limit = n ? n : 2;
  out = 0;
  while (i < s.size() && i - start < limit && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
  // A fixed width needs exactly n digits, while n == 0 takes "2" and "02" alike but not an empty
  // run.
  return n ? i - start == n : i > start;
}

}  // namespace

// The certificate date text: "Tue Jan 02 03:04:05 2024 UTC". The weekday is
// only checked to be one.
bool ParseCertTime(std::string_view s, Time& out) {
  auto word = [&](size_t at, const std::string_view* list, size_t n) -> int {
    for (size_t k = 0; k < n; ++k) {
      if (s.substr(at, 3) == list[k]) return static_cast<int>(k);
    }
    return -1;
  };
  // The length is checked first so that the fixed positions below exist; substr throws when it
  // starts past the end.
  if (s.size() < 24 || word(0, kWeekdays, 7) < 0 || s[3] != ' ') return false;
  int month = word(4, kMonths, 12) + 1;
  if (month == 0 || s[7] != ' ') return false;
  size_t i = 8;
  int day, hour, minute, second, year;
  // At the end of the text substr gives an empty view, so a text cut short fails the comparison,
  // where s[i] would read out of bounds.
  if (!Digits(s, i, 0, day) || s.substr(i, 1) != " ") return false;
  ++i;
  if (!Digits(s, i, 2, hour) || s.substr(i, 1) != ":") return false;
  ++i;
  if (!Digits(s, i, 2, minute) || s.substr(i, 1) != ":") return false;
  ++i;
  if (!Digits(s, i, 2, second) || s.substr(i, 1) != " ") return false;
  ++i;
  // The rest has to be exactly " UTC", so another zone or trailing text is refused.
  if (!Digits(s, i, 4, year) || s.substr(i) != " UTC") return false;
  if (day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  out = Time::Date(year, month, day, hour, minute, second);
  return true;
}

bool CertTimeElement(element e, Time& out) {
  if (e.type() == ET::STRING) return ParseCertTime(Str(e), out);
  return ParseTimeElement(e, out);
}

// A number within int64, or a decimal text; false with `text` set for a
// text that does not convert.
bool ScalarInteger(element e, int64_t& out, bool& text) {
  text = false;
  switch (e.type()) {
    case ET::INT64: out = e.get_int64().value_unsafe(); return true;
    case ET::UINT64: {
      uint64_t u = e.get_uint64().value_unsafe();
      if (u > uint64_t{INT64_MAX}) return false;
      out = static_cast<int64_t>(u);
      return true;
    }
    case ET::STRING: {
      std::string_view t = Str(e);
      text = true;
      // ParseInt would take a leading plus, so it is ruled out here: "-5" converts and "+5" does
      // not.
      return !t.empty() && t[0] != '+' && ParseInt(t, out);
    }
    default: return false;
  }
}

std::string SerialOf(element e, const NumberTexts& numbers, bool* text_not_digits) {
  *text_not_digits = false;
  switch (e.type()) {
    case ET::INT64: {
      int64_t n = e.get_int64().value_unsafe();
      // The empty string marks a negative number as not a serial.
      return n < 0 ? std::string() : std::to_string(n);
    }
    case ET::UINT64: return std::to_string(e.get_uint64().value_unsafe());
    case ET::DOUBLE: {
      // A double counts only when BigIntegerOf yields plain digits for it; an empty, signed or
      // fractional text gives no serial.
      std::string_view big = BigIntegerOf(e, numbers);
      return AllDigits(big) ? WithoutLeadingZeros(big) : std::string();
    }
    case ET::STRING: {
      std::string_view t = Str(e);
      if (AllDigits(t)) return WithoutLeadingZeros(t);
      *text_not_digits = true;
      return {};
    }
    default: return {};
  }
}

}  // namespace freeipa::detail
