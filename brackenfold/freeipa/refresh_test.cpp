/*
 * Checks the refresh rule on both sides of its null test, the times that keep their text, the
 * 32-bit range and a few conversions of convert.h. The tests call the functions directly on
 * framework values, with no client or server, and then look at the attribute and at the
 * diagnostics where some are passed.
 */
#include "brackenfold/freeipa/refresh.h"

#include <gtest/gtest.h>

#include "brackenfold/freeipa/convert.h"

namespace brackenfold {
namespace {

TEST(Refresh, NullInStateStaysNull) {
  // A default-constructed framework value is null, so these cases need no explicit null.
  fw::String text;
  Refresh(text, std::optional<std::string>("server"));
  EXPECT_TRUE(text.IsNull());
  fw::List list;
  Refresh(list, std::optional<std::vector<std::string>>({"a"}));
  EXPECT_TRUE(list.IsNull());
  fw::Int32 number;
  tf::Diagnostics diags;
  RefreshInt32(number, 5, "uid_number", diags);
  EXPECT_TRUE(number.IsNull());
}

TEST(Refresh, ServerValueReplacesAHeldOne) {
  fw::String text = fw::String::Known("old");
  Refresh(text, std::optional<std::string>("new"));
  EXPECT_EQ(text, fw::String::Known("new"));
  // A member the reply lacks keeps the prior value.
  Refresh(text, std::optional<std::string>());
  EXPECT_EQ(text, fw::String::Known("new"));
  fw::List list = fw::List::FromStrings({"x"});
  // The reply replaces the list whole: nothing of {"x"} is merged in.
  Refresh(list, std::optional<std::vector<std::string>>({"b", "a"}));
  EXPECT_EQ(list, fw::List::FromStrings({"b", "a"}));
}

TEST(Refresh, TimesKeepTheirOffsetWhileTheInstantHolds) {
  // The server's instant is 10:00:00 UTC. 12:00 at +02:00 is that instant and 10:00:00.5Z falls in
  // the same second, so both texts stay. 12:00Z is two hours later and "not a date" names no
  // instant, so both give way to the server's time written in UTC.
  const auto server = freeipa::Time::Date(2031, 6, 1, 10, 0, 0);
  struct Case {
    const char* held;
    const char* want;
  } cases[] = {
      {"2031-06-01T12:00:00+02:00", "2031-06-01T12:00:00+02:00"},
      {"2031-06-01T10:00:00.5Z", "2031-06-01T10:00:00.5Z"},
      {"2031-06-01T12:00:00Z", "2031-06-01T10:00:00Z"},
      {"not a date", "2031-06-01T10:00:00Z"},
  };
  for (const auto& c : cases) {
    fw::String v = fw::String::Known(c.held);
    RefreshTime(v, server);
    EXPECT_EQ(v.ValueString(), c.want) << c.held;
  }
}

TEST(Refresh, ThirtyTwoBitRange) {
  struct Case {
    int64_t server;
    bool fits;
  } cases[] = {{2147483647, true}, {-2147483648LL, true}, {2147483648LL, false}, {3000000000LL, false}};
  // Both limits are inclusive; 2147483648, one above the maximum, is the first value refused, and
  // the prior 1 stays.
  for (const auto& c : cases) {
    fw::Int32 v = fw::Int32::Known(1);
    tf::Diagnostics diags;
    RefreshInt32(v, c.server, "gid_number", diags);
    EXPECT_EQ(diags.has_error(), !c.fits) << c.server;
    EXPECT_EQ(v.ValueInt32(), c.fits ? c.server : 1) << c.server;
    if (!c.fits) {
      // Asserted, not just expected, because the next line dereferences it.
      ASSERT_TRUE(diags[0].attribute);
      EXPECT_EQ(*diags[0].attribute, tf::Path::Root("gid_number"));
    }
  }
}

TEST(Convert, DatesAndLists) {
  tf::Diagnostics diags;
  // Month 13 makes the parse fail. Only the fixed start of the detail is compared below, since the
  // parser's own words follow it.
  auto t = ParseTimeAttribute(fw::String::Known("2025-13-01T00:00:00Z"), "krb_principal_expiration", diags);
  EXPECT_FALSE(t);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "Attribute format");
  EXPECT_EQ(diags[0].detail.rfind("The krb_principal_expiration timestamp could not be parsed as RFC3339: ", 0), 0u);

  // The 500 and the 7200 passed beside second 0 leave no trace in the text, which is in UTC and to
  // the second.
  EXPECT_EQ(TimeValue(freeipa::Time::FromUnix(0, 500, 7200)).ValueString(), "1970-01-01T00:00:00Z");
  // ListArg gives nothing for an empty list as for a null one, while the ModArg functions turn a
  // null into an empty value.
  EXPECT_FALSE(ListArg(fw::List::FromStrings({})));
  EXPECT_FALSE(ListArg(fw::List::Null()));
  EXPECT_EQ(ListModArg(fw::List::Null()), std::vector<std::string>{});
  EXPECT_EQ(TextModArg(fw::String::Null()), "");
}

}  // namespace
}  // namespace brackenfold
