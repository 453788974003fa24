/*
 * Checks how level text is parsed and which variable decides the level. The tests run tables of
 * inputs through ParseLevel and LevelFromEnvironment, with lambdas standing in for the process
 * environment, so the variables set on the machine cannot change the outcome.
 */
#include "plugin/log/level.h"

#include <gtest/gtest.h>

#include <map>

namespace plugin::log {
namespace {

TEST(ParseLevel, ReadsValuesAsTerraformDoes) {
  // An unknown word and an empty string differ: "verbose" gives kTrace, "" gives no level at all.
  const std::pair<std::string, std::optional<Level>> cases[] = {
      {"TRACE", Level::kTrace}, {"debug", Level::kDebug}, {"Info", Level::kInfo},
      {"WARN", Level::kWarn},   {"error", Level::kError}, {"off", Level::kOff},
      {"JSON", Level::kTrace},  {"verbose", Level::kTrace}, {"", std::nullopt},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(ParseLevel(text), level) << text;
}

TEST(LevelFromEnvironment, MostSpecificVariableWins) {
  using Env = std::map<std::string, std::string>;
  // The case with "off" and DEBUG shows that an explicit off stops the search instead of falling
  // through to TF_LOG.
  const std::pair<Env, Level> cases[] = {
      {{}, Level::kOff},
      {{{"TF_LOG", "INFO"}}, Level::kInfo},
      {{{"TF_LOG", "INFO"}, {"TF_LOG_PROVIDER", "WARN"}}, Level::kWarn},
      {{{"TF_LOG", "INFO"}, {"TF_LOG_PROVIDER", "WARN"}, {"TF_LOG_PROVIDER_FREEIPA", "trace"}}, Level::kTrace},
      {{{"TF_LOG_PROVIDER", "off"}, {"TF_LOG", "DEBUG"}}, Level::kOff},
      // Set but empty counts as unset, as in Terraform.
      {{{"TF_LOG_PROVIDER", ""}, {"TF_LOG", "ERROR"}}, Level::kError},
      {{{"TF_LOG_PROVIDER_OTHER", "trace"}}, Level::kOff},
  };
  for (const auto& [variables, level] : cases) {
    auto env = [&variables](const std::string& name) -> std::optional<std::string> {
      auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
    // The lambda sees the map by reference and is used only within this iteration. Printing the
    // map tells which case failed.
    EXPECT_EQ(LevelFromEnvironment("freeipa", env), level) << ::testing::PrintToString(variables);
  }
}

TEST(LevelFromEnvironment, ProviderVariableNameIsTheTypeInCapitals) {
  auto env = [](const std::string& name) -> std::optional<std::string> {
    // Only this exact name gets an answer, so kDebug below proves both the capitals and the
    // underscore for the hyphen.
    if (name == "TF_LOG_PROVIDER_MY_CLOUD") return "debug";
    return std::nullopt;
  };
  EXPECT_EQ(LevelFromEnvironment("my-cloud", env), Level::kDebug);
}

}  // namespace
}  // namespace plugin::log
