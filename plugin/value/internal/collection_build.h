// Building decoded collections; shared by the msgpack and JSON decoders.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/value/result.h"
#include "plugin/value/value.h"

namespace tf {

// A list or set of `declared` element type from decoded elements. Where the
// element type has dynamic parts, the known elements must agree on one
// concrete type (cty cannot hold anything else).
Result<Value> BuildSequence(Type::Kind kind, const Type& declared, std::vector<Value> elements,
                            const Path& path);
Result<Value> BuildMap(const Type& declared, std::map<std::string, Value> entries,
                       const Path& path);

}  // namespace tf
