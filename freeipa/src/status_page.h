// The message of the small HTML page FreeIPA answers a refused request with
// (a 400 login: "<h1>Bad Request</h1> ... <strong>denied</strong>").
#pragma once

#include <string>
#include <string_view>

namespace freeipa::detail {

// The text inside the page's first <strong> element, its entities decoded;
// "" when the page has none.
std::string StatusPageMessage(std::string_view page);

}  // namespace freeipa::detail
