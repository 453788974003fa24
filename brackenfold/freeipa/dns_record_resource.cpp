// freeipa_dns_record: the values of one record type under one name in a
// zone (dnsrecord_add, _show, _mod, _del).
#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/dns_names.h"
#include "brackenfold/freeipa/dns_record_id.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/dns_record_type.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct DNSRecordResourceModel {
  fw::String Id;
  fw::String Name;
  fw::String ZoneName;
  fw::String Type;
  fw::List Records;
  fw::Int32 TTL;
  fw::String SetIdentifier;

  // The values' argument and member depend on "type" (DnsRecordValues), so
  // the type fills them itself.
  static constexpr auto Fields() {
    using M = DNSRecordResourceModel;
    using B = Binding<M, freeipa::DnsrecordAddOptionalArgs, freeipa::DnsrecordModOptionalArgs, freeipa::Dnsrecord>;
    return std::array{
        B::Plain("id", &M::Id),
        B::Plain("name", &M::Name),
        B::Plain("zone_name", &M::ZoneName),
        B::Plain("type", &M::Type),
        B::Plain("records", &M::Records),
        // dnsttl 0 would set a zero TTL; an empty setattr removes it.
        B::Int32("ttl", &M::TTL, &freeipa::DnsrecordAddOptionalArgs::Dnsttl,
                 &freeipa::DnsrecordModOptionalArgs::Dnsttl, &freeipa::Dnsrecord::Dnsttl)
            .ClearedBySetattr("dnsttl"),
        B::Plain("set_identifier", &M::SetIdentifier),
    };
  }

  std::string ComposeId() const {
    DnsRecordId id{.zone = ZoneName.ValueString(), .name = Name.ValueString(), .type = Type.ValueString()};
    if (!SetIdentifier.IsNull()) id.set_identifier = SetIdentifier.ValueString();
    return ComposeDnsRecordId(id);
  }
};

class DNSRecordResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_record";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto naming = [](const char* key, const char* description) {
      return fw::Attribute::String(key).Required().MarkdownDescription(description).PlanModifiers(
          {fw::RequiresReplace()});
    };
    resp.schema.markdown_description = "FreeIPA DNS Record resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        naming("name", "Record name"),
        naming("zone_name", "Zone name (FQDN)"),
        naming("type", "The record type (A, AAAA, CNAME, MX, PTR, SRV, TXT, SSHFP)"),
        fw::Attribute::StringList("records").Required().MarkdownDescription("A string list of records"),
        fw::Attribute::Int32("ttl").Optional().MarkdownDescription("Time to live"),
        fw::Attribute::String("set_identifier")
            .Optional()
            .MarkdownDescription("Unique identifier to differentiate records with routing policies from one another")
            .PlanModifiers({fw::UseStateForUnknown(), fw::RequiresReplace()}),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    DNSRecordResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
    if (auto values = ListArg(plan.Records)) {
      ctx.log().Debug("[DEBUG] Create freeipa dns record " + plan.Name.ToString() + " ");
      if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) *member = std::move(values);
    }
    FillAdd(DNSRecordResourceModel::Fields(), plan, opt, resp.diagnostics);

    auto res = client().DnsrecordAdd(&args, &opt);
    if (!ModifySucceeded(res.status(), "Error creating freeipa dns record: " + res.status().ToString(),
                         resp.diagnostics)) {
      return;
    }
    plan.Id = fw::String::Known(plan.ComposeId());
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    DNSRecordResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(state.Name.ValueString())};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(state.ZoneName.ValueString()),
                                           .All = true};
    auto res = client().DnsrecordShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] DNS record not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, "Error reading freeipa DNS record: " + res.status().ToString());
      return;
    }
    const freeipa::Dnsrecord& record = res->Result;
    // Only an import leaves the required "records" null: the name then
    // takes the server's spelling and the TTL the server's value.
    const bool imported = state.Records.IsNull();
    if (imported) {
      auto name = DnsName(record.Idnsname, "idnsname", resp.diagnostics);
      if (!name) return;
      state.Name = fw::String::Known(*name);
    }
    if (const auto* values = freeipa::DnsRecordValues(record, state.Type.ValueString())) Take(state.Records, *values);
    if (imported) {
      FillFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics);
    } else {
      RefreshFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics, Absent::kCleared);
    }
    state.Id = fw::String::Known(state.ComposeId());
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    DNSRecordResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
    bool send = FillModify(DNSRecordResourceModel::Fields(), plan, state, opt, resp.diagnostics);
    if (!(plan.Records == state.Records)) {
      if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) {
        *member = ListModArg(plan.Records);
        send = true;
      }
    }
    if (send) {
      auto res = client().DnsrecordMod(&args, &opt);
      if (!ModifySucceeded(res.status(), "Error update freeipa dns record: " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    DNSRecordResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    freeipa::DnsrecordDelArgs args{.Idnsname = freeipa::Json(state.Name.ValueString())};
    freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(state.ZoneName.ValueString())};
    auto* member = freeipa::DnsRecordValues(opt, state.Type.ValueString());
    auto values = ListArg(state.Records);
    // Only the values this resource holds go; others under the name stay.
    if (member == nullptr || !values) return;
    *member = std::move(values);
    auto res = client().DnsrecordDel(&args, &opt);
    DeleteSucceeded(res.status(), "Error delete freeipa dns record: " + res.status().ToString(), resp.diagnostics);
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    auto id = ParseDnsRecordId(req.id);
    if (!id.ok()) {
      resp.diagnostics.add_error("Unexpected Import Identifier", id.status().ToString());
      return;
    }
    auto set = [&](const char* key, const std::string& value) {
      resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root(key), fw::String::Known(value)));
    };
    set("id", req.id);
    set("zone_name", id->zone);
    set("name", id->name);
    set("type", id->type);
    if (id->set_identifier) set("set_identifier", *id->set_identifier);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewDNSRecordResource() { return std::make_unique<DNSRecordResource>(); }

}  // namespace brackenfold
