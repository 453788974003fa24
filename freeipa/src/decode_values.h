// How one JSON value of a reply reads as a scalar: booleans and integers
// from texts, FreeIPA's dates and serial numbers.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "freeipa/time.h"
#include "json_reader.h"

namespace freeipa::detail {

inline std::string_view Str(simdjson::dom::element e) { return e.get_string().value_unsafe(); }

inline bool IsNumber(simdjson::dom::element e) {
  const simdjson::dom::element_type t = e.type();
  return t == simdjson::dom::element_type::INT64 || t == simdjson::dom::element_type::UINT64 ||
         t == simdjson::dom::element_type::DOUBLE;
}

// Go's strconv.ParseBool.
bool ParseBool(std::string_view s, bool& out);
// A decimal integer with an optional sign, within int64.
bool ParseInt(std::string_view s, int64_t& out);
// A {"__datetime__": text} object.
bool ParseTimeElement(simdjson::dom::element e, Time& out);
// The certificate date text: "Tue Jan 02 03:04:05 2024 UTC".
bool ParseCertTime(std::string_view s, Time& out);
// A certificate date text or a {"__datetime__": text} object.
bool CertTimeElement(simdjson::dom::element e, Time& out);
// A number within int64, or a decimal text; false with `text` set for a
// text that does not convert.
bool ScalarInteger(simdjson::dom::element e, int64_t& out, bool& text);

// A serial number as decimal digits without leading zeros, from a JSON
// number written as a whole number without sign or from a text of digits;
// empty when the element is neither. `text_not_digits` tells a text that
// is not a serial apart from a value of another kind.
std::string SerialOf(simdjson::dom::element e, const NumberTexts& numbers, bool* text_not_digits);

}  // namespace freeipa::detail
