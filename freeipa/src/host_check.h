// The host part of our URLs: a DNS name or an IP literal, optional port.
#pragma once

#include <string_view>

#include "freeipa/status.h"

namespace freeipa::detail {

// Accepts "name", "name:port", "192.0.2.1", "[2001:db8::1]:443"; anything
// else (a path, user info, blanks, an empty text) is refused.
Status CheckHost(std::string_view host);

}  // namespace freeipa::detail
