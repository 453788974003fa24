// Data source freeipa_dns_zone: one primary DNS zone looked up by name.
#include <array>

#include "brackenfold/freeipa/dns_names.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/dns_zone_schema.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"

namespace brackenfold {

namespace {

struct dnsZoneDataSourceModel {
  fw::String Id;
  fw::String ZoneName;
  fw::Bool DisableZone;
  fw::Bool SkipOverlapCheck;
  fw::String AuthoritativeNameserver;
  fw::Bool SkipNameserverCheck;
  fw::String AdminEmailAddress;
  fw::Int64 SoaSerialNumber;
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

  static constexpr auto Fields() {
    using F = fw::Field<dnsZoneDataSourceModel>;
    using M = dnsZoneDataSourceModel;
    return std::array{F{"id", &M::Id},
                      F{"zone_name", &M::ZoneName},
                      F{"disable_zone", &M::DisableZone},
                      F{"skip_overlap_check", &M::SkipOverlapCheck},
                      F{"authoritative_nameserver", &M::AuthoritativeNameserver},
                      F{"skip_nameserver_check", &M::SkipNameserverCheck},
                      F{"admin_email_address", &M::AdminEmailAddress},
                      F{"soa_serial_number", &M::SoaSerialNumber},
                      F{"soa_refresh", &M::SoaRefresh},
                      F{"soa_retry", &M::SoaRetry},
                      F{"soa_expire", &M::SoaExpire},
                      F{"soa_minimum", &M::SoaMinimum},
                      F{"ttl", &M::TTL},
                      F{"default_ttl", &M::DefaultTTL},
                      F{"dynamic_updates", &M::DynamicUpdate},
                      F{"bind_update_policy", &M::BindUpdatePolicy},
                      F{"allow_query", &M::AllowQuery},
                      F{"allow_transfer", &M::AllowTransfer},
                      F{"zone_forwarders", &M::ZoneForwarders},
                      F{"allow_prt_sync", &M::AllowPtrSync},
                      F{"allow_inline_dnssec_signing", &M::AllowInlineDnssecSigning},
                      F{"nsec3param_record", &M::Nsec3ParamRecord}};
  }
};

class dnsZoneDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_zone";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto computed = [](fw::Attribute a, const char* key) {
      return std::move(a).Computed().MarkdownDescription(DnsZoneDescription(key));
    };
    auto text = [&](const char* key) { return computed(fw::Attribute::String(key), key); };
    auto flag = [&](const char* key) { return computed(fw::Attribute::Bool(key), key); };
    auto number = [&](const char* key) { return computed(fw::Attribute::Int64(key), key); };
    resp.schema.markdown_description = "FreeIPA DNS Zone data source";
    resp.schema.attributes = {
        text("id"),
        fw::Attribute::String("zone_name").Required().MarkdownDescription(DnsZoneDescription("zone_name")),
        flag("disable_zone"),
        flag("skip_overlap_check"),
        text("authoritative_nameserver"),
        flag("skip_nameserver_check"),
        text("admin_email_address"),
        number("soa_serial_number"),
        number("soa_refresh"),
        number("soa_retry"),
        number("soa_expire"),
        number("soa_minimum"),
        number("ttl"),
        number("default_ttl"),
        flag("dynamic_updates"),
        text("bind_update_policy"),
        text("allow_query"),
        text("allow_transfer"),
        computed(fw::Attribute::StringList("zone_forwarders"), "zone_forwarders"),
        flag("allow_prt_sync"),
        flag("allow_inline_dnssec_signing"),
        text("nsec3param_record"),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client_);
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    dnsZoneDataSourceModel m;
    resp.diagnostics.append(req.config.Get(&m));
    if (resp.diagnostics.has_error() || !HaveClient(client_, resp.diagnostics)) return;

    freeipa::DnszoneShowArgs args;
    freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json(m.ZoneName.ValueString()), .Rights = true,
                                         .All = true};
    auto res = client_->DnszoneShow(&args, &opt);
    ctx.log().Debug("[DEBUG] Read freeipa dns zone " + m.ZoneName.ValueString() + ": " +
                    ResultText(res));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    const freeipa::Dnszone& zone = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa dns zone: " + LogText(zone));
    auto name = DnsName(zone.Idnsname, "idnsname", resp.diagnostics);
    if (!name) return;
    m.ZoneName = fw::String::Known(*name);
    ctx.log().Debug("[DEBUG] Read freeipa DNS Zone " + *name);
    if (zone.Idnszoneactive) m.DisableZone = fw::Bool::Known(!*zone.Idnszoneactive);
    if (!TakeDnsName(m.AuthoritativeNameserver, zone.Idnssoamname, "idnssoamname", resp.diagnostics) ||
        !TakeDnsName(m.AdminEmailAddress, zone.Idnssoarname, "idnssoarname", resp.diagnostics)) {
      return;
    }
    Take(m.SoaSerialNumber, zone.Idnssoaserial);
    Take(m.SoaRefresh, std::optional<int64_t>(zone.Idnssoarefresh));
    Take(m.SoaRetry, std::optional<int64_t>(zone.Idnssoaretry));
    Take(m.SoaExpire, std::optional<int64_t>(zone.Idnssoaexpire));
    Take(m.SoaMinimum, std::optional<int64_t>(zone.Idnssoaminimum));
    Take(m.TTL, zone.Dnsttl);
    Take(m.DefaultTTL, zone.Dnsdefaultttl);
    Take(m.BindUpdatePolicy, zone.Idnsupdatepolicy);
    Take(m.DynamicUpdate, zone.Idnsallowdynupdate);
    Take(m.AllowQuery, zone.Idnsallowquery);
    Take(m.AllowTransfer, zone.Idnsallowtransfer);
    Take(m.AllowPtrSync, zone.Idnsallowsyncptr);
    Take(m.AllowInlineDnssecSigning, zone.Idnssecinlinesigning);
    Take(m.Nsec3ParamRecord, zone.Nsec3paramrecord);
    m.Id = m.ZoneName;
    resp.diagnostics.append(resp.state.Set(m));
  }

 private:
  ClientPtr client_;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewDnsZoneDataSource() { return std::make_unique<dnsZoneDataSource>(); }

}  // namespace brackenfold
