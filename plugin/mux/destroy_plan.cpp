/*
 * Tells null from non-null by looking at the first token alone: IsNullValue prefers the JSON text,
 * falls back to the first msgpack byte, and returns an error when both are empty.
 */
#include "plugin/mux/destroy_plan.h"

#include <string_view>

namespace mux {
namespace {

constexpr unsigned char kMsgpackNil = 0xc0;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

plugin::BasicResult<bool, ValueError> JsonIsNull(std::string_view json) {
  size_t at = 0;
  while (at < json.size() && IsJsonSpace(json[at])) ++at;
  // Must come before rest.front(), which is undefined on an empty view; a text of two spaces ends
  // here.
  if (at == json.size()) return ValueError{"unable to read DynamicValue JSON token: EOF"};
  const std::string_view rest = json.substr(at);
  if (rest.starts_with("null")) return true;
  const char first = rest.front();
  if (first == '{' || first == '[' || first == '"' || first == '-' || (first >= '0' && first <= '9') ||
      rest.starts_with("true") || rest.starts_with("false")) {
    return false;
  }
  return ValueError{std::string("unable to read DynamicValue JSON token: invalid character '") + first +
                    "' looking for beginning of value"};
}

}  // namespace

plugin::BasicResult<bool, ValueError> IsNullValue(const plugin::server::DynamicValue& value) {
  if (!value.json.empty()) return JsonIsNull(value.json);
  // Where char is signed, 0xc0 would read as -64 and not equal 192 without the cast.
  if (!value.msgpack.empty()) return static_cast<unsigned char>(value.msgpack.front()) == kMsgpackNil;
  return ValueError{"unable to read DynamicValue: DynamicValue had no JSON or msgpack data set"};
}

}  // namespace mux
