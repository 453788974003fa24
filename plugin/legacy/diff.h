// The per-attribute difference between a prior state and a configuration,
// and what applying it yields. Values that render to the same state text
// (null and "" for a string) make no difference.
#pragma once

#include <map>
#include <string>

#include "plugin/legacy/schema.h"
#include "plugin/legacy/shim.h"

namespace legacy {

struct AttributeDiff {
  tf::Value configured;   // the new value; null when removed, may hold unknowns
  bool removed = false;   // configured null, prior set
  bool computed = false;  // configured wholly unknown
  bool requires_new = false;
};
// Only attributes with a difference have an entry.
using ResourceDiff = std::map<std::string, AttributeDiff>;

// Whether a known configured value sets nothing: null, or the type's zero
// ("", 0, false, an empty list).
bool LeftUnset(const tf::Value& v, ValueType type);

// `config` holds the configured attributes with defaults already filled.
// Computed attributes are left out.
ResourceDiff DiffAttributes(const AttributeMap& schema, const AttributeValues& prior, const AttributeValues& config);

// Fills null attributes of `config` from their defaults.
tf::Result<AttributeValues> WithDefaults(const AttributeMap& schema, AttributeValues config);

// The planned value of one attribute: prior where there is no entry; a
// removed primitive becomes null, a removed list [].
tf::Value PlannedValue(const AttributeDiff* diff, const tf::Value& prior, ValueType type);

// The value the diff gives a resource data record: a removed or unknown
// attribute reads as its zero value.
FieldValue RecordValue(const AttributeDiff& diff, ValueType type);

}  // namespace legacy
