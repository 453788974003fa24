// Reading a Terraform number as a fixed-width integer, with the framework's
// messages.
#pragma once

#include <cstdint>

#include "plugin/value/number.h"
#include "plugin/value/result.h"

namespace tf {

// Error texts as the framework words them, number included (Go prints it
// through a verb the number type lacks, hence the %!s wrapper):
//   "Value %!s(*big.Float=32.1) is not an integer."
//   "Value %!s(*big.Float=1.23456789e+19) cannot be represented as a 64-bit integer."
//   "Value %!s(*big.Float=2147483648) cannot be represented as a 32-bit integer."
Result<int64_t> NumberToInt64(const Number& n);
Result<int32_t> NumberToInt32(const Number& n);

}  // namespace tf
