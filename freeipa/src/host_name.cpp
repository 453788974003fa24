/*
 * Refuses a host name that has no dot once one final dot is dropped; an empty result means no
 * refusal, which is also the answer for an empty name.
 */
#include "freeipa/host_name.h"

namespace freeipa {

// As FreeIPA's validate_hostname with check_fqdn, for this one case.
std::string HostNameRefusal(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.find('.') != std::string_view::npos) return "";
  return "invalid 'hostname': invalid domain-name: not fully qualified";
}

std::string HostNameRefusalDetail(std::string_view name) {
  const std::string refusal = HostNameRefusal(name);
  if (refusal.empty()) return "";
  // Quotes the name as given, with its final dot if it had one.
  return "Host name \"" + std::string(name) + "\": " + refusal + ". A host is named by its fully qualified name.";
}

}  // namespace freeipa
