#include "plugin/value/integer_conversion.h"

namespace tf {

namespace {

std::string Shown(const Number& n) { return "Value %!s(*big.Float=" + n.to_go_string() + ")"; }

}  // namespace

Result<int64_t> NumberToInt64(const Number& n) {
  if (!n.is_integer()) return Error(Shown(n) + " is not an integer.");
  if (!n.is_int64()) return Error(Shown(n) + " cannot be represented as a 64-bit integer.");
  return n.int64_value();
}

Result<int32_t> NumberToInt32(const Number& n) {
  if (!n.is_integer()) return Error(Shown(n) + " is not an integer.");
  if (!n.is_int64() || n.int64_value() < INT32_MIN || n.int64_value() > INT32_MAX) {
    return Error(Shown(n) + " cannot be represented as a 32-bit integer.");
  }
  return static_cast<int32_t>(n.int64_value());
}

}  // namespace tf
