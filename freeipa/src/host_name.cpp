#include "freeipa/host_name.h"

namespace freeipa {

// As FreeIPA's validate_hostname with check_fqdn, for this one case.
std::string HostNameRefusal(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.find('.') != std::string_view::npos) return "";
  return "invalid 'hostname': invalid domain-name: not fully qualified";
}

}  // namespace freeipa
