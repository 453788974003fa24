// freeipa_dns_record: the values of one record type under one name in a
// zone (dnsrecord_add, _show, _mod, _del).
#include <array>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/dns_names.h"
#include "brackenfold/freeipa/dns_record_id.h"
#include "brackenfold/freeipa/dns_record_values.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/dns_record_type.h"
#include "plugin/framework/config_validators.h"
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

constexpr const char* kRecordTypes = "A, AAAA, CNAME, MX, NS, PTR, SRV, SSHFP, TXT";

// A type outside the table would send no values and store them all the
// same; the types are FreeIPA's names, in upper case.
class RecordTypeValidator final : public fw::ConfigValidator {
 public:
  std::string Description() const override { return std::string("\"type\" must be one of ") + kRecordTypes; }
  std::string MarkdownDescription() const override { return Description(); }
  void Validate(const fw::Data& config, tf::Diagnostics& diags) const override {
    fw::String type;
    diags.append(config.GetAttribute(tf::Path::Root("type"), &type));
    if (!type.IsKnown() || type.IsNull() || freeipa::ParseDnsRecordType(type.ValueString())) return;
    diags.add_attribute_error(tf::Path::Root("type"), "Invalid Attribute Value",
                              "Unknown DNS record type \"" + type.ValueString() + "\": must be one of " +
                                  kRecordTypes + ", in upper case");
  }
};

std::string KnownText(const tf::Value& v) { return v.is_known() && !v.is_null() ? v.as_string() : ""; }

// Another spelling of the same record (case, the name made absolute, the
// zone's name for "@") is no new record; an import stores the server's.
void ReplaceUnlessSameRecord(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  fw::String zone;
  resp.diagnostics.append(req.plan.GetAttribute(tf::Path::Root("zone_name"), &zone));
  resp.requires_replace =
      !SameRecordName(KnownText(req.plan_value), KnownText(req.state_value), zone.ValueString());
}

void ReplaceUnlessSameRecordZone(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  resp.requires_replace = !NamesZone(KnownText(req.plan_value), KnownText(req.state_value));
}

// The record type's values in a reply; none when it holds none.
Texts HeldValues(const freeipa::Dnsrecord& record, const std::string& type) {
  const auto* values = freeipa::DnsRecordValues(record, type);
  return values != nullptr && *values ? **values : Texts{};
}

// Whether the name holds values beyond `ours` (of `type`): those of other
// types, or other values of the same type.
bool HoldsOthers(const freeipa::Dnsrecord& record, const std::string& type, const Texts& ours) {
  for (const char* other : {"A", "AAAA", "CNAME", "MX", "NS", "PTR", "SRV", "SSHFP", "TXT"}) {
    Texts held = HeldValues(record, other);
    if (other == type ? !ValuesNotIn(type, held, ours).empty() : !held.empty()) return true;
  }
  return false;
}

class DNSRecordResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_record";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto naming = [](const char* key, const char* description, fw::PlanModifierPtr replace) {
      return fw::Attribute::String(key).Required().MarkdownDescription(description).PlanModifiers({replace});
    };
    const char* kOtherName = "A change that names another record replaces the record.";
    resp.schema.markdown_description = "FreeIPA DNS Record resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        naming("name", "Record name", fw::RequiresReplaceIf(ReplaceUnlessSameRecord, kOtherName, kOtherName)),
        naming("zone_name", "Zone name (FQDN)",
               fw::RequiresReplaceIf(ReplaceUnlessSameRecordZone, kOtherName, kOtherName)),
        naming("type", "The record type (A, AAAA, CNAME, MX, PTR, SRV, TXT, SSHFP)", fw::RequiresReplace()),
        fw::Attribute::StringList("records").Required().MarkdownDescription("A string list of records"),
        fw::Attribute::Int32("ttl").Optional().MarkdownDescription("Time to live"),
        fw::Attribute::String("set_identifier")
            .Optional()
            .MarkdownDescription("Unique identifier to differentiate records with routing policies from one another")
            .PlanModifiers({fw::UseStateForUnknown(), fw::RequiresReplace()}),
    };
  }

  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override {
    return {std::make_shared<RecordTypeValidator>()};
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

    auto res = Show(state);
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
    const std::string type = state.Type.ValueString();
    const Texts held = HeldValues(record, type);
    // Only an import leaves the required "records" null: it takes all the
    // type's values, the server's TTL and the server's spelling of the
    // name, unless the import named the record absolutely. Otherwise only
    // this resource's values count (others under the name may be another
    // resource's), in the state's order and spelling.
    const bool imported = state.Records.IsNull();
    if (imported && held.empty()) {
      // The name is there, but no value of the type: nothing to import.
      ctx.log().Debug("[DEBUG] DNS record not found");
      resp.state.RemoveResource();
      return;
    }
    if (imported) {
      auto name = DnsName(record.Idnsname, "idnsname", resp.diagnostics);
      if (!name) return;
      const std::string& given = state.Name.ValueString();
      if (!given.ends_with('.') || !SameRecordName(given, *name, state.ZoneName.ValueString())) {
        state.Name = fw::String::Known(*name);
      }
      state.Records = ListValue(held);
      FillFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics);
    } else {
      const Texts ours = ValuesIn(type, state.Records.ValueStrings(), held);
      state.Records = ListValue(ours);
      const fw::Int32 prior_ttl = state.TTL;
      RefreshFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics, Absent::kCleared);
      KeepSharedTTL(prior_ttl, record, type, ours, state, resp.diagnostics);
    }
    state.Id = fw::String::Known(state.ComposeId());
    resp.diagnostics.append(resp.state.Set(state));
  }

  // Only the values that changed go: the server keeps its own order and
  // form, and other resources' values under the name stay.
  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    DNSRecordResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    const std::string type = plan.Type.ValueString();
    const Texts planned = plan.Records.ValueStrings();
    const Texts gone = ValuesNotIn(type, state.Records.ValueStrings(), planned);
    const Texts added = ValuesNotIn(type, planned, state.Records.ValueStrings());

    // Taken off first: a name holds one CNAME only.
    if (!gone.empty() && !RemoveValues(plan, gone, "Error update freeipa dns record: ", resp.diagnostics)) return;
    if (!added.empty()) {
      freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
      freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
      if (auto* member = freeipa::DnsRecordValues(opt, type)) *member = added;
      // The name may have gone with its last value, and its TTL with it.
      FillAdd(DNSRecordResourceModel::Fields(), plan, opt, resp.diagnostics);
      auto res = client().DnsrecordAdd(&args, &opt);
      if (!ModifySucceeded(res.status(), "Error update freeipa dns record: " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    const bool ttl_sent = !added.empty() && !plan.TTL.IsNull();
    if (!(plan.TTL == state.TTL) && !ttl_sent && !planned.empty()) {
      freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
      freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
      FillModify(DNSRecordResourceModel::Fields(), plan, state, opt, resp.diagnostics);
      auto res = client().DnsrecordMod(&args, &opt);
      if (!ModifySucceeded(res.status(), "Error update freeipa dns record: " + res.status().ToString(),
                           resp.diagnostics)) {
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  // Only the values this resource holds go; others under the name stay.
  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    DNSRecordResourceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    const Texts values = state.Records.ValueStrings();
    freeipa::Dnsrecord probe;
    if (freeipa::DnsRecordValues(probe, state.Type.ValueString()) == nullptr || values.empty()) return;
    RemoveValues(state, values, "Error delete freeipa dns record: ", resp.diagnostics);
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

 private:
  freeipa::Result<freeipa::DnsrecordShowResult> Show(const DNSRecordResourceModel& m) const {
    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(m.Name.ValueString())};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(m.ZoneName.ValueString()), .All = true};
    return client().DnsrecordShow(&args, &opt);
  }

  freeipa::Status Remove(const DNSRecordResourceModel& m, const Texts& values) const {
    freeipa::DnsrecordDelArgs args{.Idnsname = freeipa::Json(m.Name.ValueString())};
    freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(m.ZoneName.ValueString())};
    if (auto* member = freeipa::DnsRecordValues(opt, m.Type.ValueString())) *member = values;
    return client().DnsrecordDel(&args, &opt).status();
  }

  // Takes `values` off the name; those gone already (outside Terraform)
  // count as taken off.
  bool RemoveValues(const DNSRecordResourceModel& m, const Texts& values, const std::string& error_prefix,
                    tf::Diagnostics& diags) const {
    auto still_held = [&]() -> freeipa::Result<Texts> {
      auto shown = Show(m);
      if (!shown.ok()) return shown.status();
      return ValuesIn(m.Type.ValueString(), values, HeldValues(shown->Result, m.Type.ValueString()));
    };
    auto remove = [&](const Texts& left) { return Remove(m, left); };
    return DeleteValuesSucceeded(Remove(m, values), still_held, remove, error_prefix, diags);
  }

  // FreeIPA keeps one TTL per name. Where other records share the name, a
  // TTL other than this resource's was set for them: the resource keeps its
  // own and says so, rather than fight over it on every apply.
  static void KeepSharedTTL(const fw::Int32& prior, const freeipa::Dnsrecord& record, const std::string& type,
                            const Texts& ours, DNSRecordResourceModel& state, tf::Diagnostics& diags) {
    if (prior.IsNull() || state.TTL.IsNull() || state.TTL == prior || !HoldsOthers(record, type, ours)) return;
    diags.add_attribute_warning(
        tf::Path::Root("ttl"), "Shared TTL",
        "FreeIPA keeps one TTL for all records of a name: \"" + state.Name.ValueString() + "\" has ttl " +
            std::to_string(state.TTL.ValueInt32()) + ", not " + std::to_string(prior.ValueInt32()) +
            ", set for another of its records. Set \"ttl\" on one resource of the name only, or the same on each.");
    state.TTL = prior;
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewDNSRecordResource() { return std::make_unique<DNSRecordResource>(); }

}  // namespace brackenfold
