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
// Go's "%v" of a decoded JSON value; object members named in `secret_keys`
// (a null-terminated list, compared without regard to case) print masked.
void AppendGoValue(std::string& out, const Json& v, const char* const* secret_keys = nullptr);
bool IsSecretKey(const char* const* secret_keys, std::string_view key);
inline constexpr char kMask[] = "********";
// Go's type name of a decoded JSON value, as "%T" prints it.
const char* GoKindName(const Json& v);

}  // namespace freeipa::detail
