// Feeds arbitrary bytes to the value codecs as the server does: DynamicValues
// in msgpack and JSON against a type, stored state, type JSON on its own.
// Whatever decodes is encoded again, and must then come back unchanged.
//
// Input: one mode byte, then type JSON, a NUL byte, and the value's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/value/json_codec.h"
#include "plugin/value/msgpack_codec.h"
#include "plugin/value/type_json.h"

namespace {

using namespace tf;

// A value the codecs produced must survive a second trip unchanged.
void CheckRoundTrip(const Value& v, const Type& type) {
  (void)v.to_string();
  auto msgpack = EncodeMsgpack(v, type);
  if (msgpack.ok()) {
    auto again = DecodeMsgpack(*msgpack, type);
    if (!again.ok()) __builtin_trap();
    auto bytes = EncodeMsgpack(*again, type);
    if (!bytes.ok() || *bytes != *msgpack) __builtin_trap();
  }
  // JSON replaces invalid UTF-8 on the first trip; from then on it is stable.
  auto json = EncodeJson(v, type);
  if (json.ok()) {
    auto once = DecodeJson(*json, type);
    if (!once.ok()) __builtin_trap();
    auto first = EncodeJson(*once, type);
    if (!first.ok()) __builtin_trap();
    auto twice = DecodeJson(*first, type);
    if (!twice.ok()) __builtin_trap();
    auto second = EncodeJson(*twice, type);
    if (!second.ok() || *second != *first) __builtin_trap();
  }
}

void DecodeTyped(uint8_t mode, std::string_view type_json, std::string_view bytes) {
  auto type = ParseTypeJson(type_json);
  if (!type.ok()) return;
  if (auto back = ParseTypeJson(type->to_json()); !back.ok() || *back != *type) __builtin_trap();
  Result<Value> v = mode == 0   ? DecodeMsgpack(bytes, *type)
                    : mode == 1 ? DecodeJson(bytes, *type)
                                : DecodeJson(bytes, *type, StateUpgradeJsonOptions());
  if (v.ok()) CheckRoundTrip(*v, *type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  uint8_t mode = data[0] % 4;
  if (mode == 3) {
    // Without a schema: the type JSON implies.
    auto v = DecodeJsonImplied(rest);
    if (v.ok()) CheckRoundTrip(*v, v->type());
    return 0;
  }
  size_t nul = rest.find('\0');
  if (nul == std::string_view::npos) return 0;
  DecodeTyped(mode, rest.substr(0, nul), rest.substr(nul + 1));
  return 0;
}
