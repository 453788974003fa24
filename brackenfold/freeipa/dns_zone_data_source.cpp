// Data source freeipa_dns_zone: one primary DNS zone looked up by name.

#include "brackenfold/freeipa/dns_names.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/dns_zone_model.h"
#include "brackenfold/freeipa/dns_zone_schema.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"

namespace brackenfold {

namespace {

// Extends the resource's model by inheritance, so the rows bound to DnsZoneModel members can fill
// this one too.
struct DnsZoneDataModel : DnsZoneModel {
  fw::Int64 SoaSerialNumber;
};

auto DataSourceFields() {
  using M = DnsZoneDataModel;
  using B = Binding<M, NoRecord, NoRecord, freeipa::Dnszone>;
  // The two keys are the rows of DnsZoneModel::Fields() for which Schema below declares no
  // attribute. A row added there also arrives here, so keep this list and the schema in step with
  // it.
  auto rows = ReadOnlyRows<M>(DnsZoneModel::Fields(), {"is_reverse_zone", "computed_zone_name"});
  rows.push_back(B::Int64("soa_serial_number", &M::SoaSerialNumber, &freeipa::Dnszone::Idnssoaserial));
  return rows;
}

// Read takes the zone's name from the configuration, asks FreeIPA for that zone and fills a fresh
// model from the reply; no earlier state is consulted. DataSourceFields ties the model to the
// attributes that Schema declares.
class dnsZoneDataSource final : public ClientDataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_zone";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto computed = [](fw::Attribute a, const char* key) {
      // The key names the attribute and also selects its description, so the helpers below pass it
      // twice.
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

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    const auto fields = DataSourceFields();
    DnsZoneDataModel m;
    if (!Load(req.config, fields, &m, resp.diagnostics)) return;

    freeipa::DnszoneShowArgs args;
    freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json(m.ZoneName.ValueString()), .Rights = true,
                                         .All = true};
    auto res = client().DnszoneShow(&args, &opt);
    // Logged before the status check so that a failed call leaves a trace as well.
    ctx.log().Debug("[DEBUG] Read freeipa dns zone " + m.ZoneName.ValueString() + ": " +
                    ResultText(res));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    // A reference into `res`, which has to stay alive until FillFrom is done; it is taken only
    // once the call is known to have succeeded.
    const freeipa::Dnszone& zone = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa dns zone: " + LogText(zone));
    auto name = DnsName(zone.Idnsname, "idnsname", resp.diagnostics);
    if (!name) return;
    // From here on the server's spelling of the name replaces the configured one, and the id below
    // is copied from it.
    m.ZoneName = fw::String::Known(*name);
    ctx.log().Debug("[DEBUG] Read freeipa DNS Zone " + *name);
    FillFrom(fields, zone, m, resp.diagnostics);
    // Leaves before the state is set, so a reply that could be converted only in part is not
    // stored.
    if (resp.diagnostics.has_error()) return;
    m.Id = m.ZoneName;
    resp.diagnostics.append(resp.state.Set(fields, m));
  }
};

}  // namespace

std::unique_ptr<fw::DataSource> NewDnsZoneDataSource() { return std::make_unique<dnsZoneDataSource>(); }

}  // namespace brackenfold
