/*
 * Turns TF_LOG-style text into a Level and picks the one level a provider logs at.
 * LevelFromEnvironment builds the most specific variable name, asks the lookup it is given for up
 * to three names in turn and hands each value found to ParseLevel. The process environment is read
 * only through the lookup that ProcessEnvironment returns, so a caller can pass another source.
 */
#include "plugin/log/level.h"

#include <cctype>
#include <cstdlib>

namespace plugin::log {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kTrace: return "trace";
    case Level::kDebug: return "debug";
    case Level::kInfo: return "info";
    case Level::kWarn: return "warn";
    case Level::kError: return "error";
    case Level::kOff: return "off";
  }
  return "off";
}

std::optional<Level> ParseLevel(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string upper(text);
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "DEBUG") return Level::kDebug;
  if (upper == "INFO") return Level::kInfo;
  if (upper == "WARN") return Level::kWarn;
  if (upper == "ERROR") return Level::kError;
  if (upper == "OFF") return Level::kOff;
  // TRACE, JSON and anything Terraform does not know all log everything.
  return Level::kTrace;
}

EnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Level LevelFromEnvironment(std::string_view provider_type, const EnvLookup& env) {
  std::string specific = "TF_LOG_PROVIDER_";
  for (char c : provider_type) {
    // Each byte that is not a letter or digit becomes an underscore: "my-cloud" gives
    // TF_LOG_PROVIDER_MY_CLOUD.
    specific += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
  }
  // Order is precedence. An empty value parses to nullopt and the search goes on, while "off" is a
  // level like the others and ends it.
  for (const std::string& name : {specific, std::string("TF_LOG_PROVIDER"), std::string("TF_LOG")}) {
    if (std::optional<std::string> value = env(name)) {
      if (std::optional<Level> level = ParseLevel(*value)) return *level;
    }
  }
  return Level::kOff;
}

}  // namespace plugin::log
