// A parsed JSON document that keeps numbers as their literal text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/value/result.h"

namespace tf {

struct JsonMember;

struct JsonNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // string contents, or a number's literal text
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;  // in document order
};

// A named member rather than std::pair: a pair of an incomplete JsonNode
// does not compile with clang and libstdc++.
struct JsonMember {
  std::string key;
  JsonNode value;
};

// Parses one complete JSON document; trailing content is an error.
Result<JsonNode> ParseJsonTree(std::string_view json);

}  // namespace tf
