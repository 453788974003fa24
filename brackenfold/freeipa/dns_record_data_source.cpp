// Data source freeipa_dns_record: confirms that a record name exists in a
// zone.
#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"

namespace brackenfold {

namespace {

// Carries the configuration in and the state out: Read loads it, then stores the same object.
struct dnsRecordDataSourceModel {
  fw::String Id;
  fw::String RecordName;
  fw::String ZoneName;

  // Ties each schema attribute to its member. The entries are plain, bound to no request argument
  // or reply member, so Read passes the names to the call by hand.
  static constexpr auto Fields() {
    using M = dnsRecordDataSourceModel;
    using B = Binding<M>;
    return std::array{B::Plain("id", &M::Id), B::Plain("record_name", &M::RecordName),
                      B::Plain("zone_name", &M::ZoneName)};
  }
};

class dnsRecordDataSource final : public ClientDataSource {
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

  // The call's success is the whole answer: nothing from the reply reaches the state, and both
  // names keep their configured spelling. Any failed status, a missing record included, becomes an
  // error and no state is set.
  void Read(const fw::Context& ctx, const fw::ReadDataSourceRequest& req,
            fw::ReadDataSourceResponse& resp) override {
    dnsRecordDataSourceModel m;
    if (!Load(req.config, dnsRecordDataSourceModel::Fields(), &m, resp.diagnostics)) return;

    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(m.RecordName.ValueString())};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(m.ZoneName.ValueString()),
                                           .Structured = true};
    auto res = client().DnsrecordShow(&args, &opt);
    // Logged ahead of the status check, so that a failed call leaves a trace too.
    ctx.log().Debug("[DEBUG] Read freeipa dns record " + m.RecordName.ValueString() + ": " +
                    ResultText(res));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, res.status().ToString());
      return;
    }
    // The result is read only past the check above, since a failed call has none.
    ctx.log().Debug("[DEBUG] Read freeipa dns record: " + LogText(res->Result));
    // The computed id goes to the state as null, whatever was loaded into it.
    m.Id = fw::String::Null();
    resp.diagnostics.append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<fw::DataSource> NewDnsRecordDataSource() { return std::make_unique<dnsRecordDataSource>(); }

}  // namespace brackenfold
