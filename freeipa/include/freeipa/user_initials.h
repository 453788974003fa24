// The initials FreeIPA gives a user added without any: the first character
// of the first name and of the last name, each taken whole (a character
// outside ASCII is several bytes of UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace freeipa {

std::string DefaultInitials(std::string_view given, std::string_view sn);

}  // namespace freeipa
