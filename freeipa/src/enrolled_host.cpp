#include "freeipa/enrolled_host.h"

namespace freeipa {

std::string EnrolledHostDetail(std::string_view fqdn, std::string_view attribute,
                               std::string_view password_attributes) {
  const std::string attr(attribute);
  return "FreeIPA refuses “" + attr + "” for " + std::string(fqdn) +
         ": \"Password cannot be set on enrolled host.\" The host is enrolled (the last read found its keys "
         "and no one-time password), and FreeIPA lets a one-time password be reset only while one is staged. "
         "For an enrolled host, leave " + std::string(password_attributes) +
         " out of the configuration, or keep the value with lifecycle { ignore_changes = [" + attr +
         "] }. To enrol the host again, remove its keys first (ipa host-disable), then set the password.";
}

}  // namespace freeipa
