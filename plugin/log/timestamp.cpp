/*
 * Formats a time point in the local zone, as an ISO-style stamp with microseconds and zone offset
 * or as a plain date and time. Both go through LocalTime, so the TZ setting in force decides the
 * result.
 */
#include "plugin/log/timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace plugin::log {
namespace {

std::tm LocalTime(std::time_t seconds) {
  std::tm parts{};
  // Fills the caller's own struct, whereas localtime would share one static buffer between
  // threads.
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::string FormatJsonTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  auto seconds = micros / 1000000;
  auto fraction = micros % 1000000;
  // Division rounds toward zero, so times before 1970 can leave a negative fraction. One
  // microsecond before the epoch gives 0 and -1, corrected to second -1 and fraction 999999.
  if (fraction < 0) {
    fraction += 1000000;
    seconds -= 1;
  }
  std::tm parts = LocalTime(static_cast<std::time_t>(seconds));
  char zone[16] = "Z";
  // A zero offset keeps the "Z".
  if (parts.tm_gmtoff != 0) {
    // The sign is written separately, so the offset is made positive first: -9000 seconds gives
    // 150 minutes, written "-02:30".
    int minutes = static_cast<int>(std::labs(parts.tm_gmtoff) / 60 % (24 * 60));
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", parts.tm_gmtoff < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
  }
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld%s", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<long long>(fraction), zone);
  return text;
}

std::string FormatTextTimestamp(std::chrono::system_clock::time_point when) {
  std::tm parts = LocalTime(std::chrono::system_clock::to_time_t(when));
  char text[64];
  // The trailing space parts the stamp from the text that TextLogger appends.
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace plugin::log
