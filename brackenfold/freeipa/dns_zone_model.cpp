/*
 * Supplies the conversions and comparisons that the field table of DnsZoneModel points to, and the
 * step after a refresh that puts back configured text where the server's value means the same.
 */
#include "brackenfold/freeipa/dns_zone_model.h"

#include "brackenfold/freeipa/dns_names.h"
#include "freeipa/dns_forms.h"

namespace brackenfold::dns_zone_detail {

namespace {

std::optional<std::string> NameIn(const std::optional<freeipa::Json>& member, const char* member_name,
                                  tf::Diagnostics& diags) {
  // An absent member is no error and adds no diagnostic; one that is present goes through DnsName,
  // which gets the member's name and the diagnostics.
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

bool SameName(std::string_view held, std::string_view server) {
  return freeipa::SameDnsName(std::string(held), std::string(server));
}

std::optional<bool> Disabled(const freeipa::Dnszone& zone, tf::Diagnostics&) {
  if (!zone.Idnszoneactive) return std::nullopt;
  // An active zone gives false; a reply without the flag gives no value rather than a guess.
  return !*zone.Idnszoneactive;
}

}  // namespace brackenfold::dns_zone_detail

namespace brackenfold {

namespace {

void KeepWhenSame(const fw::String& prior, fw::String& refreshed,
                  bool (*same)(const std::string&, const std::string&)) {
  // Both sides need a real value before their text is compared. A null prior, as after an import,
  // thus leaves the server's value in place.
  if (prior.IsKnown() && !prior.IsNull() && refreshed.IsKnown() && !refreshed.IsNull() &&
      same(prior.ValueString(), refreshed.ValueString())) {
    refreshed = prior;
  }
}

}  // namespace

void KeepConfiguredForms(const DnsZoneModel& prior, DnsZoneModel& refreshed) {
  KeepWhenSame(prior.AdminEmailAddress, refreshed.AdminEmailAddress, &freeipa::SameSoaMailbox);
  KeepWhenSame(prior.AllowQuery, refreshed.AllowQuery, &freeipa::SameAddressList);
  KeepWhenSame(prior.AllowTransfer, refreshed.AllowTransfer, &freeipa::SameAddressList);
}

}  // namespace brackenfold
