// Record values as FreeIPA stores them: it keeps a name's values in an
// order of its own and rewrites some into its normalized form, so values
// are compared by what they mean, never by position or spelling.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brackenfold {

// Whether two values of the record type `type` ("MX", "AAAA", ...) are the
// same record: blanks between fields, leading zeros of numbers, the case of
// names and punycode for their labels of other than ASCII do not count, nor
// the spelling of an IPv6 address; TXT values and types without fields
// compare as written.
bool SameRecordValue(std::string_view type, const std::string& a, const std::string& b);

// The values of `values` that have no equal in `others`, in their order
// and spelling.
std::vector<std::string> ValuesNotIn(std::string_view type, const std::vector<std::string>& values,
                                     const std::vector<std::string>& others);

// The values of `values` that have an equal in `others`, in their order
// and spelling.
std::vector<std::string> ValuesIn(std::string_view type, const std::vector<std::string>& values,
                                  const std::vector<std::string>& others);

}  // namespace brackenfold
