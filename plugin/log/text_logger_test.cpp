/*
 * Checks the exact lines that TextLogger hands to a MemorySink, and the zone part that
 * FormatJsonTimestamp writes. The zone test changes TZ for the whole process, so it saves the old
 * value and puts it back at the end.
 */
#include "plugin/log/text_logger.h"

#include <gtest/gtest.h>

#include <regex>

#include "plugin/log/timestamp.h"

namespace plugin::log {
namespace {

TEST(TextLogger, KeepsTheLevelPrefixAtTheStartOfTheLine) {
  auto sink = std::make_shared<MemorySink>();
  TextLogger logger(sink);
  logger.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
  logger.Print("[INFO] done\n");
  logger.Print("");
  EXPECT_EQ(sink->Lines(), (std::vector<std::string>{
                               "[DEBUG] EmptyModlist (4202): no modifications to be performed\n",
                               "[INFO] done\n", "\n"}));
}

TEST(TextLogger, StandardLoggerPrefixesDateAndTime) {
  auto sink = std::make_shared<MemorySink>();
  TextLogger(sink, TextLogger::Prefix::kDateTime).Print("serve failed: no listener");
  EXPECT_TRUE(std::regex_match(sink->Lines().at(0),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d serve failed: no listener\n)")))
      << sink->Lines()[0];
}

TEST(Timestamp, WritesTheZoneAsTheHostParsesIt) {
  // 2026-08-21T10:11:12.000042Z
  auto when = std::chrono::system_clock::time_point(std::chrono::microseconds(1787307072000042));
  // With WEST2:30 local time is two and a half hours behind UTC, so 10:11:12 becomes 07:41:12.
  const std::pair<const char*, std::string> cases[] = {
      // POSIX zone rules: the sign is the reverse of the offset's.
      {"UTC0", "2026-08-21T10:11:12.000042Z"},
      {"EAST-2", "2026-08-21T12:11:12.000042+02:00"},
      {"WEST2:30", "2026-08-21T07:41:12.000042-02:30"},
  };
  const char* saved = getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string saved_value = saved ? saved : "";
  for (const auto& [zone, expected] : cases) {
    setenv("TZ", zone, 1);
    // localtime_r is not required to read TZ again by itself, so tzset has to follow each change.
    tzset();
    EXPECT_EQ(FormatJsonTimestamp(when), expected) << zone;
  }
  // A TZ that was not set at the start is removed again, since an empty value is not the same as
  // none.
  if (saved) setenv("TZ", saved_value.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace plugin::log
