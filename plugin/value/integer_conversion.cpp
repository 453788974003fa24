#include "plugin/value/integer_conversion.h"

namespace tf {

namespace {

// The number as the configuration wrote it, in plain decimal: exact however
// large it is.
std::string Shown(const Number& n) { return "Value " + n.to_string(); }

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
