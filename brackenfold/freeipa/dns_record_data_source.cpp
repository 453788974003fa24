// Data source freeipa_dns_record: confirms that a record name exists in a
// zone.
#include <array>

#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"

namespace brackenfold {

namespace {

struct dnsRecordDataSourceModel {
  fw::String Id;
  fw::String RecordName;
  fw::String ZoneName;

  static constexpr auto Fields() {
    using F = fw::Field<dnsRecordDataSourceModel>;
    using M = dnsRecordDataSourceModel;
    return std::array{F{"id", &M::Id}, F{"record_name", &M::RecordName}, F{"zone_name", &M::ZoneName}};
  }
};

class dnsRecordDataSource final : public fw::DataSource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_record";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA DNS Record data source";
    resp.schema.attributes = {
        fw::Attribute::String("id").Computed().MarkdownDescription("ID of the resource"),
        fw::Attribute::String("record_name").Required().MarkdownDescription("Record name"),
        fw::Attribute::String("zone_name").Required().MarkdownDescription("Zone name (FQDN)"),
    };
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client_);
  }

  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    dnsRecordDataSourceModel m;
    resp.diagnostics.append(req.config.Get(&m));
    if (resp.diagnostics.has_error() || !HaveClient(client_, resp.diagnostics)) return;

    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(m.RecordName.ValueString())};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(m.ZoneName.ValueString()),
                                           .Structured = true};
    auto res = client_->DnsrecordShow(&args, &opt);
    ctx.log().Debug("[DEBUG] Read freeipa dns record " + m.RecordName.ValueString() + ": " +
                    ResultText(res));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    ctx.log().Debug("[DEBUG] Read freeipa dns record: " + LogText(res->Result));
    m.Id = fw::String::Null();
    resp.diagnostics.append(resp.state.Set(m));
  }

 private:
  ClientPtr client_;
};

}  // namespace

std::unique_ptr<fw::DataSource> NewDnsRecordDataSource() { return std::make_unique<dnsRecordDataSource>(); }

}  // namespace brackenfold
