#include "quillmoss/internal/utils/parse_int.h"

#include <limits>
#include <string>

namespace quillmoss::utils {

namespace {

// Go quotes the text with strconv.Quote; the identifiers met here are
// printable, so escaping the quote and the backslash suffices.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

freeipa::Status Failure(std::string_view text, std::string_view why) {
  return freeipa::Status::FromText("strconv.ParseInt: parsing " + Quoted(text) + ": " + std::string(why));
}

}  // namespace

freeipa::Result<int64_t> ParseInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return Failure(text, "invalid syntax");
  // Magnitude up to 2^63, which only a negative number may reach.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t value = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return Failure(text, "invalid syntax");
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (overflow || value > (limit - d) / 10) {
      overflow = true;  // Go keeps reading: a later bad digit is still invalid syntax
      continue;
    }
    value = value * 10 + d;
  }
  if (overflow) return Failure(text, "value out of range");
  if (negative) return static_cast<int64_t>(0 - value);
  return static_cast<int64_t>(value);
}

}  // namespace quillmoss::utils
