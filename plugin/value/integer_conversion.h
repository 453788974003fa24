// Reading a Terraform number as a fixed-width integer, with the framework's
// messages.
#pragma once

#include <cstdint>

#include "plugin/value/number.h"
#include "plugin/value/result.h"

namespace tf {

// Error texts name the number in plain decimal:
//   "Value 32.1 is not an integer."
//   "Value 12345678901234567890 cannot be represented as a 64-bit integer."
//   "Value 2147483648 cannot be represented as a 32-bit integer."
Result<int64_t> NumberToInt64(const Number& n);
Result<int32_t> NumberToInt32(const Number& n);

}  // namespace tf
