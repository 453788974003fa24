// Number and value forms that follow Go's strconv, fmt and encoding/json.
#pragma once

#include <string>

#include "freeipa/json.h"

namespace freeipa::detail {

// strconv.FormatFloat(f, 'g', -1, 64), the form "%v" gives a float64.
void AppendFloatG(std::string& out, double f);
// encoding/json's number form: shortest digits, exponent below 1e-6 and
// from 1e21 on. The caller rejects non-finite values.
void AppendFloatJSON(std::string& out, double f);
// Go's "%v" of a decoded JSON value.
void AppendGoValue(std::string& out, const Json& v);
// Go's type name of a decoded JSON value, as "%T" prints it.
const char* GoKindName(const Json& v);

}  // namespace freeipa::detail
