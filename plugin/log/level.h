// Log levels and how the provider's level is read from the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plugin::log {

enum class Level { kTrace, kDebug, kInfo, kWarn, kError, kOff };

// The level's name as the host's structured format writes it ("trace" ... "error").
std::string_view LevelName(Level level);

// Reads a TF_LOG-style value the way Terraform does: TRACE, DEBUG, INFO, WARN,
// ERROR and OFF in any case; JSON and unknown values mean TRACE. Empty: nullopt.
std::optional<Level> ParseLevel(std::string_view text);

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup ProcessEnvironment();

// The provider's level: TF_LOG_PROVIDER_<TYPE> (the provider type in capitals,
// for example TF_LOG_PROVIDER_FREEIPA), else TF_LOG_PROVIDER, else TF_LOG.
// None of them set means off: the host would drop every line anyway.
Level LevelFromEnvironment(std::string_view provider_type, const EnvLookup& env);

}  // namespace plugin::log
