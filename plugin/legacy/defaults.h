// Defaults: finding an attribute's default and turning it into the
// attribute's type, the strict way configuration is converted and the
// lenient way the configuration reader parses.
#pragma once

#include "plugin/legacy/schema.h"

namespace legacy {

// The static default, else what the default function gives, else nil.
tf::Result<FieldValue> ResolveDefault(const Attribute& attribute);

// Configuration conversion: bools only from "true"/"1"/"false"/"0",
// numbers only from number texts ("a bool is required", ...).
tf::Result<tf::Value> ConvertStrictly(const FieldValue& v, ValueType type);

// The configuration reader's parse: bools from any text Go's ParseBool
// takes ("T", "TRUE", "0", ...), integers from decimal text.
tf::Result<FieldValue> ConvertLeniently(const FieldValue& v, ValueType type);

}  // namespace legacy
