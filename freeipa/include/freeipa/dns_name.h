// FreeIPA writes a DNS name in a reply as {"__dns_name__": "name."},
// usually inside a list; the library keeps such members raw.
#pragma once

#include <string>

#include "freeipa/json.h"
#include "freeipa/status.h"

namespace freeipa {

// The name text of a DNS-name object, or of the first element of a list of
// them. Any other form (a plain text, an empty list, an object without a
// text under "__dns_name__") is an error that prints the value.
Result<std::string> DnsNameText(const Json& value);

}  // namespace freeipa
