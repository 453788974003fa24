/*
 * Logs through a Logger and reads the lines back with simdjson, so the output is judged by a
 * reader that shares no code with the writer. Most tests collect lines in a MemorySink; the
 * threading test sends them through a pipe and an FdSink instead. Parsed objects point into the
 * parser that made them, so each test keeps its parser alive while it looks at entries.
 */
#include "plugin/log/logger.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <regex>
#include <thread>

namespace plugin::log {
namespace {

// Parses one line with an independent JSON reader, as the host would.
simdjson::dom::object Parse(simdjson::dom::parser& parser, const std::string& line) {
  // The newline is checked here because the JSON reader skips trailing whitespace and would not
  // notice it missing.
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  simdjson::dom::object object;
  auto error = parser.parse(line).get(object);
  EXPECT_EQ(error, simdjson::SUCCESS) << line;
  if (error != simdjson::SUCCESS) {
    // After a failed parse `object` refers to no document. Parsing "{}" gives callers a valid
    // empty object, so their lookups fail as ordinary expectations.
    EXPECT_EQ(parser.parse(std::string_view("{}")).get(object), simdjson::SUCCESS);
  }
  return object;
}

std::string StringAt(simdjson::dom::object object, std::string_view key) {
  std::string_view value;
  // A missing key and a value of another type both give this marker, so tests can also use it to
  // show that a key is absent.
  if (object[key].get(value) != simdjson::SUCCESS) return "<not a string>";
  return std::string(value);
}

TEST(Logger, WritesTheHostsStructuredFormat) {
  auto sink = std::make_shared<MemorySink>();
  Logger logger(sink, Level::kTrace);
  // One field for each kind of value: text, integer, floating point, bool, null and ready-made
  // JSON.
  logger.Info("Successfully connected to FreeIPA",
              {{"host", "ipa.example.test"}, {"port", 443}, {"ratio", 0.5}, {"insecure", false},
               {"missing", nullptr}, Field::Json("args", R"({"uid":"alice","groups":["a"]})")});
  ASSERT_EQ(sink->Lines().size(), 1u);

  simdjson::dom::parser parser;
  auto entry = Parse(parser, sink->Lines()[0]);
  EXPECT_EQ(StringAt(entry, "@level"), "info");
  EXPECT_EQ(StringAt(entry, "@message"), "Successfully connected to FreeIPA");
  EXPECT_EQ(StringAt(entry, "@module"), "provider");
  // regex_match must cover the whole text. The fraction has exactly six digits and the zone is
  // either Z or a signed offset, so the test passes in whatever zone it runs.
  EXPECT_TRUE(std::regex_match(StringAt(entry, "@timestamp"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}(Z|[+-]\d\d:\d\d))")))
      << StringAt(entry, "@timestamp");
  EXPECT_EQ(StringAt(entry, "host"), "ipa.example.test");
  EXPECT_EQ(int64_t(entry["port"]), 443);
  EXPECT_EQ(double(entry["ratio"]), 0.5);
  EXPECT_EQ(bool(entry["insecure"]), false);
  EXPECT_TRUE(entry["missing"].is_null());
  EXPECT_EQ(StringAt(entry["args"], "uid"), "alice");
}

TEST(Logger, MessagesAndValuesStayValidJson) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // Each pair is the text logged and the text read back. Here every byte of a bad sequence gets
  // its own U+FFFD (EF BF BD): C0 AF gives two, the surrogate ED A0 80 three.
  const Case cases[] = {
      {"quote \" and backslash \\", "quote \" and backslash \\"},
      {"two\nlines\tand\r\x01", "two\nlines\tand\r\x01"},
      {"caf\xC3\xA9 \xF0\x9F\x94\x91", "caf\xC3\xA9 \xF0\x9F\x94\x91"},
      {"bad \xC3 byte \xFF", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  simdjson::dom::parser parser;
  for (const Case& c : cases) {
    auto sink = std::make_shared<MemorySink>();
    // The same text goes in as message and as field value, since the two reach the line by
    // different paths.
    Logger(sink, Level::kTrace).Debug(c.text, {{"value", c.text}});
    auto entry = Parse(parser, sink->Lines().at(0));
    EXPECT_EQ(StringAt(entry, "@message"), c.decoded);
    EXPECT_EQ(StringAt(entry, "value"), c.decoded);
  }
}

TEST(Logger, DropsEntriesBelowItsLevel) {
  const Level all[] = {Level::kTrace, Level::kDebug, Level::kInfo, Level::kWarn, Level::kError};
  for (Level threshold : {Level::kTrace, Level::kInfo, Level::kError, Level::kOff}) {
    auto sink = std::make_shared<MemorySink>();
    Logger logger(sink, threshold);
    for (Level level : all) logger.Log(level, "x");
    size_t expected = 0;
    // Relies on the enumerators running from kTrace up to kOff: kInfo lets 3 of the 5 through,
    // kError 1 and kOff none.
    for (Level level : all) expected += level >= threshold ? 1 : 0;
    EXPECT_EQ(sink->Lines().size(), expected) << LevelName(threshold);
  }
  // A default-made logger has no sink, so this call must return before it touches one.
  Logger silent;
  silent.Error("goes nowhere");
  EXPECT_FALSE(silent.Enabled(Level::kError));
}

TEST(Logger, NamedAndWithAddToEveryLine) {
  auto sink = std::make_shared<MemorySink>();
  Logger base(sink, Level::kTrace);
  // Each step works on a copy, so the names add up to "provider.sdk.framework" while `base` keeps
  // its own module and no fields.
  Logger framework = base.Named("sdk").Named("framework").With({{"tf_rpc", "PlanResourceChange"}});
  framework.Trace("Calling provider defined Resource Create", {{"tf_resource_type", "freeipa_user"}});
  base.Trace("plain");

  simdjson::dom::parser parser;
  auto entry = Parse(parser, sink->Lines().at(0));
  EXPECT_EQ(StringAt(entry, "@module"), "provider.sdk.framework");
  EXPECT_EQ(StringAt(entry, "tf_rpc"), "PlanResourceChange");
  EXPECT_EQ(StringAt(entry, "tf_resource_type"), "freeipa_user");
  // Parsing again reuses the parser's memory, so `entry` must not be read from here on.
  auto plain = Parse(parser, sink->Lines().at(1));
  EXPECT_EQ(StringAt(plain, "@module"), "provider");
  EXPECT_EQ(StringAt(plain, "tf_rpc"), "<not a string>");
}

TEST(Logger, FieldsCannotReplaceTheEntrysOwnKeys) {
  auto sink = std::make_shared<MemorySink>();
  Logger(sink, Level::kTrace).Warn("real", {{"@level", 3}, {"@message", "fake"}, {"@timestamp", 1}});
  simdjson::dom::parser parser;
  auto entry = Parse(parser, sink->Lines().at(0));
  EXPECT_EQ(StringAt(entry, "@level"), "warn");
  EXPECT_EQ(StringAt(entry, "@message"), "real");
  EXPECT_EQ(StringAt(entry, "_@message"), "fake");
  // A duplicate key would leave the choice to the reader; there must be none.
  EXPECT_EQ(sink->Lines()[0].find("\"@level\"", 2), std::string::npos);
}

TEST(Logger, FieldValuesThatAreNotJsonBecomeStrings) {
  // The flag says whether the text counts as JSON. Among the rejected ones are a number with a
  // leading zero, a trailing comma, two values in a row and a raw control character inside a
  // string.
  const std::pair<std::string, bool> cases[] = {
      {"{\"a\":1}", true},  {"[1, 2]", true}, {" 12.5e3 ", true}, {"\"s\"", true},
      {"{\"a\":1", false},  {"{a:1}", false}, {"01", false},      {"", false},
      {"[1,]", false},      {"1 2", false},   {"\"\x01\"", false}, {"nul", false},
  };
  simdjson::dom::parser parser;
  for (const auto& [text, is_json] : cases) {
    auto sink = std::make_shared<MemorySink>();
    Logger(sink, Level::kTrace).Info("m", {Field::Json("v", text)});
    auto entry = Parse(parser, sink->Lines().at(0));
    if (is_json) {
      // Valid JSON is looked for in the raw line, not the parsed one, to show it is copied byte
      // for byte, with the spaces around 12.5e3 kept.
      EXPECT_NE(sink->Lines()[0].find("\"v\":" + text), std::string::npos) << text;
    } else {
      // Rejected text must come back unchanged as a string, the empty one included.
      EXPECT_EQ(StringAt(entry, "v"), text) << text;
    }
  }
}

TEST(Logger, NonFiniteNumbersStayValidJson) {
  auto sink = std::make_shared<MemorySink>();
  // Negative infinity is used so that the sign is checked as well.
  Logger(sink, Level::kTrace).Info("m", {{"nan", std::nan("")}, {"inf", -std::numeric_limits<double>::infinity()}});
  simdjson::dom::parser parser;
  auto entry = Parse(parser, sink->Lines().at(0));
  EXPECT_EQ(StringAt(entry, "nan"), "NaN");
  EXPECT_EQ(StringAt(entry, "inf"), "-Inf");
}

TEST(Logger, LinesFromManyThreadsStayWhole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string received;
  // The reader has to run alongside the writers: they send over 800,000 bytes, more than a pipe
  // normally holds, so without it their writes would block and the joins below would never return.
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
  });
  {
    Logger logger(std::make_shared<FdSink>(fds[1]), Level::kTrace);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      // `t` is captured by value because the loop goes on changing it. The logger is shared by
      // reference, so all the threads go through one sink and its mutex.
      writers.emplace_back([&logger, t] {
        for (int i = 0; i < 200; ++i) logger.Info(std::string(1000, static_cast<char>('a' + t)), {{"i", i}});
      });
    }
    for (auto& writer : writers) writer.join();
  }
  // FdSink does not close its descriptor, so the test does. Closing the write end once the writers
  // are joined gives the reader its end of file; otherwise reader.join() would wait forever.
  close(fds[1]);
  // Only after this join may `received` be read here, as the reader thread appends to it without a
  // lock.
  reader.join();
  close(fds[0]);

  simdjson::dom::parser parser;
  size_t lines = 0;
  size_t start = 0;
  for (size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    // The length takes in the newline, which Parse expects. Two lines mixed together would fail to
    // parse.
    Parse(parser, received.substr(start, end - start + 1));
    ++lines;
  }
  // 4 threads with 200 lines each.
  EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace plugin::log
