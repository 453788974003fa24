// How deep a value or type read from the wire may nest. The readers recurse
// once per level, so this bounds their stack; Terraform's own values are
// nowhere near it.
#pragma once

namespace tf {

inline constexpr int kMaxNestingDepth = 512;

}  // namespace tf
