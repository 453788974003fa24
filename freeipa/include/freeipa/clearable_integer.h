// An integer argument that can also go out empty. FreeIPA takes an empty
// option as "remove the attribute", whereas an empty setattr puts the
// parameter's default (the sudo order's 0) in its place.
#pragma once

#include <cstdint>
#include <optional>

namespace freeipa {

struct ClearableInteger {
  ClearableInteger() = default;
  // Implicit, so that `args.Sudoorder = 10` reads as for a plain integer.
  ClearableInteger(int64_t v) : value(v) {}  // NOLINT(google-explicit-constructor)

  // Sent as "", which removes the attribute.
  static ClearableInteger Empty() { return {}; }

  bool operator==(const ClearableInteger&) const = default;

  std::optional<int64_t> value;
};

}  // namespace freeipa
