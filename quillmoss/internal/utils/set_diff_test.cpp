/*
 * Runs SetDiff over a table of small text lists and checks both returned lists as well as the
 * in-place sorting of the inputs.
 */
#include "quillmoss/internal/utils/set_diff.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmoss::utils {
namespace {

using Texts = std::vector<std::string>;

TEST(SetDiff, Cases) {
  struct Case {
    const char* name;
    Texts current, desired, added, removed;
  };
  // Expected lists are written in ascending order, as SetDiff returns them. In "duplicates count"
  // the first "a" pairs off, then `desired` is used up and the second "a" lands in `removed`.
  const Case cases[] = {
      {"both empty", {}, {}, {}, {}},
      {"current empty", {}, {"b", "a"}, {"a", "b"}, {}},
      {"desired empty", {"b", "a"}, {}, {}, {"a", "b"}},
      {"same set, other order", {"b", "a", "c"}, {"c", "b", "a"}, {}, {}},
      {"one each way", {"b", "a"}, {"c", "a"}, {"c"}, {"b"}},
      {"case matters", {"Web"}, {"web"}, {"web"}, {"Web"}},
      {"prefix sorts first", {"ab"}, {"a", "ab"}, {"a"}, {}},
      {"duplicates count", {"a", "a"}, {"a"}, {}, {"a"}},
      {"desired runs past current", {"a"}, {"a", "z", "m"}, {"m", "z"}, {}},
  };
  for (const Case& c : cases) {
    // SetDiff sorts its arguments, so it gets copies of the const case.
    Texts current = c.current, desired = c.desired;
    auto [added, removed] = SetDiff(current, desired);
    EXPECT_EQ(added, c.added) << c.name;
    EXPECT_EQ(removed, c.removed) << c.name;
    EXPECT_TRUE(std::is_sorted(current.begin(), current.end())) << c.name;
    EXPECT_TRUE(std::is_sorted(desired.begin(), desired.end())) << c.name;
  }
}

}  // namespace
}  // namespace quillmoss::utils
