// Reading and replacing the part of a value that a path points at.
#pragma once

#include "plugin/value/path.h"
#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace tf {

// The value at `path` inside `root`. Inside a null parent the result is a
// null of the step's type, inside an unknown parent an unknown; a missing
// list index, map key or set element is an error, as is a step that does
// not fit the type.
Result<Value> GetAtPath(const Value& root, const Path& path);

// A copy of `root` with the value at `path` replaced by `v`. Setting an
// attribute inside a null object creates the object with its other
// attributes null. Map keys may be added; list indices must exist. Set
// element steps are not supported.
Result<Value> SetAtPath(const Value& root, const Path& path, Value v);

}  // namespace tf
