// msgpack encoding of values: the DynamicValue.msgpack wire form.
#pragma once

#include <string>
#include <string_view>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace tf {

// Decodes `bytes` as a value of `type`, as Terraform's own decoder does:
// nil is null; an extension is unknown (type 12 carries refinements); where
// the type is dynamic a [type JSON, value] pair gives the concrete type;
// numbers may come as any int width, float32/64 or decimal text; strings as
// str or bin; objects must carry exactly the type's attributes. Errors carry
// the path of the offending part. Trailing bytes are an error, and so are
// empty bytes: a DynamicValue with neither msgpack nor json means null,
// which is for the caller to decide.
Result<Value> DecodeMsgpack(std::string_view bytes, const Type& type);

// Encodes `value` against `type` byte for byte as Terraform does (compact
// integers, object attributes and map keys sorted, sets in canonical order,
// dynamic parts wrapped with their type). Fails if the value does not
// conform to the type.
Result<std::string> EncodeMsgpack(const Value& value, const Type& type);

}  // namespace tf
