/*
 * Turns a reply's DNS-name member into plain text, or into an error diagnostic and nullopt, so
 * that a caller need only test the result.
 */
#include "brackenfold/freeipa/dns_names.h"

#include "brackenfold/freeipa/ipa_errors.h"
#include "freeipa/dns_name.h"

namespace brackenfold {

std::optional<std::string> DnsName(const freeipa::Json& member, const std::string& member_name,
                                   tf::Diagnostics& diags) {
  auto name = freeipa::DnsNameText(member);
  if (!name.ok()) {
    AddClientError(diags, "Unexpected " + member_name + " in the server's reply: " + name.status().ToString());
    return std::nullopt;
  }
  return *name;
}

}  // namespace brackenfold
