// JSON encoding of values: Terraform's state files and DynamicValue.json.
#pragma once

#include <string>
#include <string_view>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace tf {

struct JsonDecodeOptions {
  // Keys that the object type lacks are skipped instead of failing.
  bool ignore_unknown_attributes = false;
  // A bool also accepts the JSON numbers 1 and 0.
  bool lenient_scalars = false;
};

// The options for reading stored resource state against a schema's type,
// as the framework does when upgrading resource state.
inline JsonDecodeOptions StateUpgradeJsonOptions() { return {true, true}; }

// Decodes JSON against `type`. Default options follow Terraform's decoder:
// unknown object keys fail, absent attributes become null, strings accept
// numbers and bools, numbers accept numeric strings, bools accept
// "true"/"1"/"false"/"0"; dynamic parts are {"value": ..., "type": ...}.
Result<Value> DecodeJson(std::string_view json, const Type& type,
                         const JsonDecodeOptions& options = {});

// Encodes `value` against `type` as Terraform writes JSON. Unknown values
// cannot be written and fail.
Result<std::string> EncodeJson(const Value& value, const Type& type);

// The type JSON implies on its own: objects become object types, arrays
// tuple types, null the dynamic type.
Result<Type> ImpliedJsonType(std::string_view json);

// Decodes JSON without a schema, using ImpliedJsonType.
Result<Value> DecodeJsonImplied(std::string_view json);

}  // namespace tf
