// Certificate serial numbers. FreeIPA issues random serials of up to 128
// bits, so a serial is carried as its decimal digits and never through a
// machine integer or a double: a rounded serial names another certificate.
#pragma once

#include <string>
#include <string_view>

#include "freeipa/json.h"
#include "freeipa/status.h"
#include "plugin/value/number.h"

namespace quillmoss {

// A usable serial: a whole number from 1 to the largest a certificate can
// carry (20 octets, positive), as digits without leading zeros.
using SerialDigits = std::string;

// The serial_number member of cert_request's undecoded result: decimal
// text, or a whole JSON number the reader kept exact.
freeipa::Result<SerialDigits> IssuedSerial(const freeipa::Json& result);

// An import identifier: an optional sign, then decimal digits; or "0x"
// and hexadecimal digits, as FreeIPA prints a serial.
freeipa::Result<SerialDigits> SerialFromText(std::string_view text);

// A serial held in state.
freeipa::Result<SerialDigits> SerialFromNumber(const tf::Number& n);

}  // namespace quillmoss
