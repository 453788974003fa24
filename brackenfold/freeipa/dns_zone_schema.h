// What the zone resource and the zone data source say alike about a zone's
// attributes.
#pragma once

#include <string>

namespace brackenfold {

// The markdown description of a zone attribute, by its key.
const char* DnsZoneDescription(const std::string& key);

}  // namespace brackenfold
