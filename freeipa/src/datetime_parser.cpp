/*
 * Turns FreeIPA's fixed-width timestamps into Time values, from the bare text or from the JSON
 * object that wraps it, and returns the reason as a status on failure.
 */
#include "datetime_parser.h"

#include "civil_time.h"

namespace freeipa::detail {

Result<Time> ParseFreeIPADatetime(std::string_view s) {
  auto fail = [&](const char* why) {
    return Status::FromText("parsing time \"" + std::string(s) + "\": " + why);
  };
  // The exact length comes first so that the digit loop can index s without a bounds check: the
  // field widths add up to 14.
  if (s.size() != 15 || s[14] != 'Z') return fail("expected 14 digits and \"Z\"");
  int f[6];
  static constexpr int kWidth[] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    int v = 0;
    for (int k = 0; k < kWidth[i]; ++k, ++pos) {
      char c = s[pos];
      if (c < '0' || c > '9') return fail("expected 14 digits and \"Z\"");
      v = v * 10 + (c - '0');
    }
    f[i] = v;
  }
  if (f[1] < 1 || f[1] > 12) return fail("month out of range");
  // The month is checked before this line because DaysInMonth takes it as an argument.
  if (f[2] < 1 || f[2] > DaysInMonth(f[0], f[1])) return fail("day out of range");
  if (f[3] > 23 || f[4] > 59 || f[5] > 59) return fail("time of day out of range");
  return Time::Date(f[0], f[1], f[2], f[3], f[4], f[5]);
}

Result<Time> tryParseFreeIPADatetimeMap(const Json::Object& object) {
  auto it = object.find("__datetime__");
  if (it == object.end()) return Status::FromText("no __datetime__ key");
  if (it->second.kind() != Json::Kind::kString) {
    return Status::FromText("__datetime__ key not a string");
  }
  return ParseFreeIPADatetime(it->second.as_string());
}

}  // namespace freeipa::detail
