// A parsed JSON document that keeps numbers as their literal text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/value/result.h"

namespace tf {

struct JsonNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // string contents, or a number's literal text
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;  // in document order
};

// Parses one complete JSON document; trailing content is an error.
Result<JsonNode> ParseJsonTree(std::string_view json);

}  // namespace tf
