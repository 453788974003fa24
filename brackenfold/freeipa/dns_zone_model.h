// The DNS zone's attributes, as the resource holds them and the data source
// extends them, bound to dnszone_add, dnszone_mod and the Dnszone entity.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brackenfold/freeipa/attribute_binding.h"
#include "freeipa/client.h"

namespace brackenfold {

namespace dns_zone_detail {

// The SOA names arrive as DNS-name objects; a reply in another form is a
// "Client Error". Their arguments are DNS-name objects too, so the resource
// sends them itself.
std::optional<std::string> SoaMname(const freeipa::Dnszone& zone, tf::Diagnostics& diags);
std::optional<std::string> SoaRname(const freeipa::Dnszone& zone, tf::Diagnostics& diags);
// Two spellings of one DNS name (letter case, a final dot).
bool SameName(std::string_view held, std::string_view server);
// FreeIPA says whether the zone is active; the attribute says whether it is
// disabled.
std::optional<bool> Disabled(const freeipa::Dnszone& zone, tf::Diagnostics& diags);

}  // namespace dns_zone_detail

struct DnsZoneModel;

// FreeIPA rewrites some values into its own form (an e-mail address into a
// mailbox name, address lists with canonical addresses and a final ";"):
// where the `prior` text means what `refreshed` now holds from the server,
// the prior text is kept.
void KeepConfiguredForms(const DnsZoneModel& prior, DnsZoneModel& refreshed);

struct DnsZoneModel {
  fw::String Id;
  fw::String ZoneName;
  fw::Bool IsReverseZone;
  fw::Bool DisableZone;
  fw::Bool SkipOverlapCheck;
  fw::String AuthoritativeNameserver;
  fw::Bool SkipNameserverCheck;
  fw::String AdminEmailAddress;
  fw::Int64 SoaRefresh;
  fw::Int64 SoaRetry;
  fw::Int64 SoaExpire;
  fw::Int64 SoaMinimum;
  fw::Int64 TTL;
  fw::Int64 DefaultTTL;
  fw::Bool DynamicUpdate;
  fw::String BindUpdatePolicy;
  fw::String AllowQuery;
  fw::String AllowTransfer;
  fw::List ZoneForwarders;
  fw::Bool AllowPtrSync;
  fw::Bool AllowInlineDnssecSigning;
  fw::String Nsec3ParamRecord;
  fw::String ComputedZoneName;

  // Attributes with a default are never null but after an import, so they
  // always take the server's value: the import then plans no change.
  // Those without one refresh only when the state holds them.
  static constexpr auto Fields() {
    using M = DnsZoneModel;
    using A = freeipa::DnszoneAddOptionalArgs;
    using O = freeipa::DnszoneModOptionalArgs;
    using E = freeipa::Dnszone;
    using B = Binding<M, A, O, E>;
    constexpr auto kAlways = RefreshRule::kAlways;
    return std::array{
        B::Plain("id", &M::Id),
        B::Plain("zone_name", &M::ZoneName),
        B::Plain("is_reverse_zone", &M::IsReverseZone),
        B::Bool("disable_zone", &M::DisableZone, nullptr, nullptr, &dns_zone_detail::Disabled).Refreshed(kAlways),
        B::Plain("skip_overlap_check", &M::SkipOverlapCheck),
        // FreeIPA requires one and picks it when none is given.
        B::Text("authoritative_nameserver", &M::AuthoritativeNameserver, nullptr, nullptr,
                &dns_zone_detail::SoaMname)
            .ServerValueKept()
            .SameWhen(&dns_zone_detail::SameName),
        B::Plain("skip_nameserver_check", &M::SkipNameserverCheck),
        B::Text("admin_email_address", &M::AdminEmailAddress, nullptr, nullptr, &dns_zone_detail::SoaRname),
        B::Int64("soa_refresh", &M::SoaRefresh, &A::Idnssoarefresh, &O::Idnssoarefresh, &E::Idnssoarefresh)
            .Refreshed(kAlways)
            .ClearedBySetattr("idnssoarefresh"),
        B::Int64("soa_retry", &M::SoaRetry, &A::Idnssoaretry, &O::Idnssoaretry, &E::Idnssoaretry)
            .Refreshed(kAlways)
            .ClearedBySetattr("idnssoaretry"),
        B::Int64("soa_expire", &M::SoaExpire, &A::Idnssoaexpire, &O::Idnssoaexpire, &E::Idnssoaexpire)
            .Refreshed(kAlways)
            .ClearedBySetattr("idnssoaexpire"),
        B::Int64("soa_minimum", &M::SoaMinimum, &A::Idnssoaminimum, &O::Idnssoaminimum, &E::Idnssoaminimum)
            .Refreshed(kAlways)
            .ClearedBySetattr("idnssoaminimum"),
        B::Int64("ttl", &M::TTL, &A::Dnsttl, &O::Dnsttl, &E::Dnsttl).ClearedBySetattr("dnsttl"),
        B::Int64("default_ttl", &M::DefaultTTL, &A::Dnsdefaultttl, &O::Dnsdefaultttl, &E::Dnsdefaultttl)
            .ClearedBySetattr("dnsdefaultttl"),
        B::Bool("dynamic_updates", &M::DynamicUpdate, &A::Idnsallowdynupdate, &O::Idnsallowdynupdate,
                &E::Idnsallowdynupdate)
            .Refreshed(kAlways),
        B::Text("bind_update_policy", &M::BindUpdatePolicy, &A::Idnsupdatepolicy, &O::Idnsupdatepolicy,
                &E::Idnsupdatepolicy),
        B::Text("allow_query", &M::AllowQuery, &A::Idnsallowquery, &O::Idnsallowquery, &E::Idnsallowquery)
            .Refreshed(kAlways),
        B::Text("allow_transfer", &M::AllowTransfer, &A::Idnsallowtransfer, &O::Idnsallowtransfer,
                &E::Idnsallowtransfer)
            .Refreshed(kAlways),
        // Not read back: the server may add forwarders of its own.
        B::List("zone_forwarders", &M::ZoneForwarders, &A::Idnsforwarders, &O::Idnsforwarders, nullptr),
        B::Bool("allow_prt_sync", &M::AllowPtrSync, &A::Idnsallowsyncptr, &O::Idnsallowsyncptr,
                &E::Idnsallowsyncptr)
            .Refreshed(kAlways),
        B::Bool("allow_inline_dnssec_signing", &M::AllowInlineDnssecSigning, &A::Idnssecinlinesigning,
                &O::Idnssecinlinesigning, &E::Idnssecinlinesigning)
            .Refreshed(kAlways),
        B::Text("nsec3param_record", &M::Nsec3ParamRecord, &A::Nsec3paramrecord, &O::Nsec3paramrecord,
                &E::Nsec3paramrecord),
        B::Plain("computed_zone_name", &M::ComputedZoneName),
    };
  }
};

}  // namespace brackenfold
