// Whether a planned change is a destroy, read from the proposed state's
// bytes without decoding the whole value.
#pragma once

#include <string>

#include "plugin/result/result.h"
#include "plugin/server/provider_server.h"

namespace mux {

struct ValueError {
  std::string text;
  const std::string& to_string() const { return text; }
};

// True for msgpack nil or JSON null (JSON is read when both are set, as
// Terraform's own reader does); an error when neither form holds a value.
plugin::BasicResult<bool, ValueError> IsNullValue(const plugin::server::DynamicValue& value);

}  // namespace mux
