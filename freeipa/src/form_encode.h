// application/x-www-form-urlencoded, as browsers and Go's url package write it.
#pragma once

#include <string>
#include <string_view>

namespace freeipa::detail {

// Keeps letters, digits and -_.~, writes a blank as + and every other byte
// as %XX.
void AppendFormEscaped(std::string& out, std::string_view s);

// The login form: keys in sorted order, so password comes first.
std::string LoginForm(std::string_view user, std::string_view password);

}  // namespace freeipa::detail
