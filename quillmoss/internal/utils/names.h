// Names as FreeIPA compares them.
#pragma once

#include <string>
#include <string_view>

namespace quillmoss::utils {

// Equal when only the case of ASCII letters differs.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// A host name as FreeIPA keys it: lower-case, without a final dot.
std::string HostKey(std::string_view name);

}  // namespace quillmoss::utils
