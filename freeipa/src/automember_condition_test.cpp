/*
 * Runs RegexesNotHeld over a table of cases and compares both the content and the order of what it
 * returns.
 */
#include "freeipa/automember_condition.h"

#include <gtest/gtest.h>

namespace freeipa {
namespace {

TEST(RegexesNotHeld, SendsOnlyWhatTheRuleLacks) {
  const OptionalTexts stored{"fqdn=^web", "cn=^db"};
  struct Case {
    const char* what;
    std::string key;
    std::vector<std::string> regexes;
    OptionalTexts stored;
    std::vector<std::string> want;
  };
  // In the fourth case the rule holds "fqdn=^web" while "cn=^web" is sought, so a comparison of
  // the regex alone would wrongly drop it.
  const std::vector<Case> cases = {
      {"a rule without the list", "fqdn", {"^web", "^app"}, std::nullopt, {"^web", "^app"}},
      {"held ones are left out", "fqdn", {"^web", "^app"}, stored, {"^app"}},
      {"all held: nothing to send", "fqdn", {"^web"}, stored, {}},
      {"the key is part of the stored form", "cn", {"^web"}, stored, {"^web"}},
      {"repeats go once", "fqdn", {"^app", "^app"}, stored, {"^app"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RegexesNotHeld(c.key, c.regexes, c.stored), c.want) << c.what;
}

}  // namespace
}  // namespace freeipa
