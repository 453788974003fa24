/*
 * Builds the message for an enrolled host whose configuration sets a password, which FreeIPA
 * refuses on a modify. It checks nothing itself, so the text holds only if the caller has found
 * the host enrolled.
 */
#include "freeipa/enrolled_host.h"

namespace freeipa {

std::string EnrolledHostDetail(std::string_view fqdn, std::string_view attribute,
                               std::string_view password_attributes) {
  // Copied to a std::string because the text is joined with "+" and the name is used twice.
  const std::string attr(attribute);
  return "The last read found " + std::string(fqdn) +
         " enrolled (its keys and no one-time password), and FreeIPA refuses “" + attr +
         "” on a modify of an enrolled host: \"Password cannot be set on enrolled host.\" (a one-time password "
         "may be reset only while one is staged). If this plan updates the host in place, its apply fails with "
         "that refusal and changes nothing; a replacement adds the host anew and takes the password. For an "
         "enrolled host, leave " + std::string(password_attributes) +
         " out of the configuration, or keep the value with lifecycle { ignore_changes = [" + attr +
         "] }. To enrol the host again, first remove its keys with ipa host-disable, which also revokes the "
         "host's certificates and disables its services, then set the password.";
}

}  // namespace freeipa
