/*
 * Checks ParseCommandLine against tables of argument lists, in three groups: accepted lines,
 * malformed lines and help requests. Accepted lines must leave exit_status unset, whereas the
 * other two must set it and match the message in full. Every call passes "./provider", the name
 * written into the expected usage text.
 */
#include "plugin/transport/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace plugin {
namespace {

// Written out in full instead of built from the parser's pieces, so that a changed word or indent
// in the usage text fails a test.
constexpr std::string_view kUsage =
    "Usage of ./provider:\n"
    "  -debug\n"
    "    \tset to true to run the provider with support for debuggers\n";

TEST(ParseCommandLine, ReadsTheDebugFlagAsGoDoes) {
  struct Case {
    std::vector<std::string_view> args;
    bool debug;
  };
  const Case cases[] = {
      {{}, false},
      {{"-debug"}, true},
      {{"--debug"}, true},
      {{"-debug=true"}, true},
      {{"--debug=T"}, true},
      {{"-debug=1"}, true},
      {{"-debug=false"}, false},
      {{"-debug=0"}, false},
      {{"-debug", "-debug=false"}, false},
      // A bool flag takes no separate value: "false" is the first non-flag.
      {{"-debug", "false"}, true},
      {{"plan", "-debug"}, false},
      {{"--", "-debug"}, false},
      {{"-", "-debug"}, false},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine("./provider", c.args);
    // Stopping at a non-flag such as "plan" or a lone "-" is no error, so the status stays unset
    // there too.
    EXPECT_EQ(parsed.exit_status, std::nullopt) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.debug, c.debug) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, RefusesMalformedCommandLinesWithUsage) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"-verbose"}, "flag provided but not defined: -verbose\n"},
      {{"-debug=maybe"}, "invalid boolean value \"maybe\" for -debug: parse error\n"},
      {{"-debug=yes"}, "invalid boolean value \"yes\" for -debug: parse error\n"},
      {{"-debug="}, "invalid boolean value \"\" for -debug: parse error\n"},
      {{"---debug"}, "bad flag syntax: ---debug\n"},
      {{"-=x"}, "bad flag syntax: -=x\n"},
      // The first bad flag ends parsing, even after a good one.
      {{"-debug", "-x", "-y"}, "flag provided but not defined: -x\n"},
  };
  for (const auto& [args, complaint] : cases) {
    CommandLine parsed = ParseCommandLine("./provider", args);
    EXPECT_EQ(parsed.exit_status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed.message, complaint + std::string(kUsage));
  }
}

TEST(ParseCommandLine, HelpPrintsUsageAndEndsCleanly) {
  for (std::string_view help : {"-h", "--help", "-help=x"}) {
    // "-nonsense" would give status 2 if parsing went on, so 0 shows that help ends it.
    std::vector<std::string_view> args = {help, "-nonsense"};
    CommandLine parsed = ParseCommandLine("./provider", args);
    EXPECT_EQ(parsed.exit_status, 0) << help;
    EXPECT_EQ(parsed.message, kUsage);
  }
}

}  // namespace
}  // namespace plugin
