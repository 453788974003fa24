// Go's strconv.ParseBool, which Terraform's tools and operators expect of
// every boolean text: flags, environment variables, legacy attribute texts.
#pragma once

#include <optional>
#include <string_view>

namespace plugin::strconv {

// true for "1", "t", "T", "TRUE", "true", "True"; false for "0", "f", "F",
// "FALSE", "false", "False"; nothing for any other text.
std::optional<bool> ParseBool(std::string_view text);

}  // namespace plugin::strconv
