// The shim between whole-object values and per-attribute views: what a
// state or configuration holds, attribute by attribute, with null meaning
// "not there", and the clean-ups that make the result acceptable.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "plugin/server/provider_server.h"
#include "plugin/value/diagnostics.h"
#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace legacy {

// The non-null attributes of an object (none for a null object).
using AttributeValues = std::map<std::string, tf::Value>;
AttributeValues PresentAttributes(const tf::Value& object);

// Absent or empty bytes are null; msgpack is preferred over JSON.
tf::Result<tf::Value> DecodeDynamic(const plugin::server::OptionalValue& in, const tf::Type& type);
tf::Result<plugin::server::DynamicValue> EncodeDynamic(const tf::Value& v, const tf::Type& type);

// "Null value found in list" for the first null element of a top-level list.
std::optional<tf::Diagnostic> NullListElement(const tf::Value& object);

// Top-level clean-up against a reference object: a null string becomes ""
// where the reference has "", a null list becomes [] where the reference
// has [] and, with `zero_to_null`, a zero value ("", false, 0, an empty
// list) null where it has null.
tf::Value NormalizeAgainst(const tf::Value& object, const tf::Value& reference, bool zero_to_null = false);

// True when a and b differ only by null standing where the other has a
// zero value ("", false, 0, an empty collection), at any depth.
bool EqualIgnoringNullZero(const tf::Value& a, const tf::Value& b);

}  // namespace legacy
