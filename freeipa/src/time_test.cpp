/*
 * Checks conversion between calendar fields, RFC 3339 text and the JSON form of a FreeIPA
 * datetime, with malformed input refused and not shifted to a nearby date. The tests share no
 * state, so a new case is one more row or literal.
 */
#include "freeipa/time.h"

#include <gtest/gtest.h>

#include "datetime_parser.h"

namespace freeipa {
namespace {

TEST(Time, FormatsRFC3339WithOwnOffset) {
  struct Case {
    Time t;
    const char* want;
  } cases[] = {
      {Time::Date(2025, 3, 1, 10, 0, 0, 500000000, 2 * 3600), "2025-03-01T10:00:00.5+02:00"},
      {Time::Date(2025, 3, 1, 8, 0, 0), "2025-03-01T08:00:00Z"},
      {Time::Date(2024, 2, 29, 23, 59, 59, 123456789), "2024-02-29T23:59:59.123456789Z"},
      {Time::Date(2000, 1, 1, 0, 0, 0, 0, -(5 * 3600 + 30 * 60)), "2000-01-01T00:00:00-05:30"},
      {Time::Date(1969, 12, 31, 23, 59, 59), "1969-12-31T23:59:59Z"},
      {Time(), "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    Result<std::string> s = c.t.FormatRFC3339();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, c.want);
  }
  // 10:00 at an offset of 7200 seconds and 08:00 in UTC are one instant.
  EXPECT_TRUE(Time::Date(2025, 3, 1, 10, 0, 0, 0, 7200).Equal(Time::Date(2025, 3, 1, 8, 0, 0)));
}

TEST(Time, YearOutsideRangeFails) {
  EXPECT_FALSE(Time::Date(10000, 1, 1, 0, 0, 0).FormatRFC3339().ok());
  EXPECT_FALSE(Time::Date(-1, 12, 31, 0, 0, 0).FormatRFC3339().ok());
  EXPECT_TRUE(Time::Date(9999, 12, 31, 23, 59, 59).FormatRFC3339().ok());
}

TEST(Time, ParsesRFC3339) {
  for (const char* s : {"2025-03-01T10:00:00.5+02:00", "2025-03-01T08:00:00Z", "1999-12-31T23:59:59-05:30"}) {
    Result<Time> t = Time::ParseRFC3339(s);
    ASSERT_TRUE(t.ok()) << s;
    // An exact round trip needs the offset kept and the fraction written without trailing zeros.
    EXPECT_EQ(*t->FormatRFC3339(), s);
  }
  // Each text has one defect, such as no zone, 29 February outside a leap year, or a dot with no
  // digits after it.
  for (const char* s : {"2025-03-01", "2025-03-01T08:00:00", "2025-13-01T00:00:00Z",
                        "2025-02-29T00:00:00Z", "2025-03-01T08:00:00Zx", "2025-03-01T08:00:00.Z"}) {
    EXPECT_FALSE(Time::ParseRFC3339(s).ok()) << s;
  }
}

TEST(FreeIPADatetime, Conversion) {
  auto parse = [](Json::Object o) { return detail::tryParseFreeIPADatetimeMap(o); };
  // The extra key shows that other members of the object do not matter.
  Result<Time> t = parse({{"__datetime__", Json("20240131120000Z")}, {"other", Json(1.0)}});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(*t->FormatRFC3339(), "2024-01-31T12:00:00Z");
  EXPECT_EQ(parse({}).status().ToString(), "no __datetime__ key");
  EXPECT_EQ(parse({{"__datetime__", Json(1.0)}}).status().ToString(), "__datetime__ key not a string");
  // The last text has the full length but "-1" for its month, which a lenient number reader would
  // take.
  for (const char* bad : {"20241331120000Z", "20230229000000Z", "20240131240000Z", "20240131120060Z",
                          "20240131120000", "20240131120000Zx", "2024013112000Z", "2024-131120000Z"}) {
    EXPECT_FALSE(parse({{"__datetime__", Json(bad)}}).ok()) << bad;
  }
  EXPECT_TRUE(parse({{"__datetime__", Json("20240229000000Z")}}).ok());
}

}  // namespace
}  // namespace freeipa
