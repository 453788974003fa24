#include "brackenfold/freeipa/dns_zone_model.h"

#include "brackenfold/freeipa/dns_names.h"

namespace brackenfold::dns_zone_detail {

namespace {

std::optional<std::string> NameIn(const std::optional<freeipa::Json>& member, const char* member_name,
                                  tf::Diagnostics& diags) {
  if (!member) return std::nullopt;
  return DnsName(*member, member_name, diags);
}

}  // namespace

std::optional<std::string> SoaMname(const freeipa::Dnszone& zone, tf::Diagnostics& diags) {
  return NameIn(zone.Idnssoamname, "idnssoamname", diags);
}

std::optional<std::string> SoaRname(const freeipa::Dnszone& zone, tf::Diagnostics& diags) {
  return NameIn(zone.Idnssoarname, "idnssoarname", diags);
}

std::optional<bool> Disabled(const freeipa::Dnszone& zone, tf::Diagnostics&) {
  if (!zone.Idnszoneactive) return std::nullopt;
  return !*zone.Idnszoneactive;
}

}  // namespace brackenfold::dns_zone_detail
