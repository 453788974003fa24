// freeipa_dns_record: the values of one record type under one name in a
// zone.
#include <algorithm>
#include <mutex>
#include <set>

#include "freeipa/client.h"
#include "freeipa/dns_record_type.h"
#include "freeipa/dns_record_value.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/dns_record_model.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/unsettled.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/internal/resources/set_texts.h"

namespace quillmoss {

namespace {

// Where the private state of a destroy that failed says that none of the
// values is this resource's any more: they went for certain, or another
// resource of that apply claimed them. The next refresh drops the object.
constexpr std::string_view kReleasedKey = "released";

fw::Schema DnsRecordSchemaV0() {
  using A = fw::Attribute;
  fw::Schema schema;
  schema.attributes = {A::String("id"),       A::String("idnsname"), A::String("dnszoneidnsname"),
                       A::String("dnsclass"), A::String("type"),     A::Int64("dnsttl"),
                       A::StringSet("records")};
  return schema;
}

void UpgradeFromV0(const fw::Context&, const fw::UpgradeStateRequest& req, fw::UpgradeStateResponse& resp) {
  if (req.state == nullptr) return;
  DnsRecordModelV0 old;
  resp.diagnostics.append(req.state->Get(&old));
  if (resp.diagnostics.has_error()) return;
  DnsRecordModel record{.Name = old.Name,
                        .ZoneName = old.ZoneName,
                        .Class = fw::String::Null(),
                        .Type = old.Type,
                        .TTL = old.TTL,
                        .Records = old.Records};
  resp.diagnostics.append(resp.state.Set(record));
}

// Splits at every "/"; empty parts count.
std::vector<std::string> SplitId(const std::string& id) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = id.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(id.substr(start, slash - start));
  }
  parts.push_back(id.substr(start));
  return parts;
}

constexpr const char* kImportIdForm = "Expected ID format is “<record name>/<zone name>/<record type>”";

// The values of the record's type that a reply holds; none for a type
// outside the table.
std::vector<std::string> HeldValues(const freeipa::Dnsrecord& record, const std::string& type) {
  const auto* values = freeipa::DnsRecordValues(record, type);
  return values != nullptr && *values ? **values : std::vector<std::string>{};
}

// Whether the name holds values of types other than `type`: records of
// other resources, which share the name's TTL.
bool HoldsOtherTypes(const freeipa::Dnsrecord& record, const std::string& type) {
  for (const char* other : {"A", "AAAA", "CNAME", "MX", "NS", "PTR", "SRV", "SSHFP", "TXT"}) {
    if (other != type && !HeldValues(record, other).empty()) return true;
  }
  return false;
}

class DnsRecord final : public ProviderResource, public fw::ResourceWithUpgradeState {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_record";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.version = 1;
    resp.schema.attributes = {
        A::String("idnsname").Required().PlanModifiers({fw::RequiresReplace()}),
        A::String("dnszoneidnsname").Required().PlanModifiers({fw::RequiresReplace()}),
        A::String("dnsclass").Optional().DeprecationMessage("Only “IN” DNS class is supported."),
        A::String("type").Required().PlanModifiers({fw::RequiresReplace()}),
        A::Int64("dnsttl").Optional(),
        A::StringSet("records").Required(),
    };
  }

  // A type outside the table would send no values at all, and FreeIPA
  // refuses an add without a value (with a TTL it keeps a bare name that no
  // destroy takes off).
  void ValidateConfig(const fw::Context&, const fw::ValidateConfigRequest& req,
                      fw::ValidateConfigResponse& resp) override {
    fw::String type;
    resp.diagnostics.append(req.config.GetAttribute(tf::Path::Root("type"), &type));
    if (type.IsKnown() && !type.IsNull() && !freeipa::ParseDnsRecordType(type.ValueString())) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("type"), "Invalid DNS record type",
                                           "“" + type.ValueString() + "” is not a record type this resource manages: "
                                           "use one of " + std::string(freeipa::kDnsRecordTypeNames) + ", in upper case.");
    }
    fw::Set records;
    resp.diagnostics.append(req.config.GetAttribute(tf::Path::Root("records"), &records));
    if (records.IsKnown() && !records.IsNull() && records.Elements().empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("records"), "Invalid DNS record values",
                                           "“records” must hold at least one value: FreeIPA keeps no record without one.");
    }
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    DnsRecordModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    auto values = SetTexts(plan.Records, "records", resp.diagnostics);
    if (!values) return;

    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString()),
                                          .Dnsttl = IfSet(plan.TTL),
                                          .All = true};
    // Claimed, so that the resource this one replaces (create before
    // destroy, or a renamed resource) leaves the values on the name.
    freeipa::ClaimForAdd claim(provider.Claims(), freeipa::kDnsRecordRelation, ClaimParent(plan),
                               ClaimKeys(plan, *values));
    // Only what the name lacks goes out (what it holds is this resource's
    // all the same), so that a lost answer leaves a tainted state holding
    // only values that were absent: the next apply's destroy of it never
    // takes off a value that was there before (an administrator's), which
    // the create would then add back.
    const std::vector<std::string> configured = freeipa::DistinctValues(plan.Type.ValueString(), *values);
    auto absent = AbsentValues(ctx, plan, configured);
    if (!absent.ok()) return AddFailure(resp.diagnostics, "Failed to create DNS record", absent.status());
    // What the name holds binds this resource from here on, whatever
    // becomes of the add: another resource may leave it to this claim.
    const std::vector<std::string> held_before = freeipa::ValuesNotIn(plan.Type.ValueString(), configured, *absent);
    claim.Shown(ClaimKeys(plan, held_before));
    if (absent->empty()) {
      claim.Keep();
      auto set = SetTTL(ctx, plan);
      if (!set.ok()) return AddFailure(resp.diagnostics, "Failed to create DNS record", set);
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) *member = *absent;
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.DnsrecordAdd(&args, &opt); });
    // FreeIPA merges an add into the name's values and refuses one that
    // brings nothing new, as a retry after a lost reply does: values already
    // there are created.
    const bool held = HasErrorCode(res.status(), kEmptyModlistCode) && HoldsAll(ctx, plan, *values);
    claim.Settle(res.status(), held);
    if (!res.ok() && !held) {
      AddFailure(resp.diagnostics, "Failed to create DNS record", res.status());
      // Tainted with what was held before where another resource relied on
      // the claim, and what was sent where it may have gone in.
      const std::vector<std::string> bound = claim.Bound();
      std::vector<std::string> owned;
      for (const auto& v : held_before) {
        const std::string key = freeipa::DnsRecordClaimKey(plan.Type.ValueString(), v);
        if (std::find(bound.begin(), bound.end(), key) != bound.end()) owned.push_back(v);
      }
      if (freeipa::MayHaveRun(res.status())) owned.insert(owned.end(), absent->begin(), absent->end());
      if (owned.empty()) return;
      plan.Records = SetOf(owned);
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    DnsRecordModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    if (req.private_state.GetKey(kReleasedKey)) return resp.state.RemoveResource();

    auto res = Show(ctx, state);
    if (!res.ok()) {
      if (HasErrorCode(res.status(), kNotFoundCode)) return resp.state.RemoveResource();
      return AddFailure(resp.diagnostics, "Failed to read DNS record", res.status());
    }
    const freeipa::Dnsrecord& record = res->Result;
    // The TTL belongs to the record name, shared by all its records. An
    // import takes it while the name holds only this type; with others
    // there it may be another resource's, so it stays null until the
    // configuration names it (an update that finds it there). One this
    // resource set that changed while other types share the name may be
    // another resource's, and the next apply sets it back.
    const fw::Int64 stored_ttl = state.TTL;
    const std::string type = state.Type.ValueString();
    if (Unsettled(req.private_state, "dnsttl")) {
      state.TTL = record.Dnsttl ? fw::Int64::Known(*record.Dnsttl) : fw::Int64::Null();
    } else if (!fw::IsImported(req.private_state)) {
      state.TTL = Refreshed(state.TTL, record.Dnsttl);
    } else if (record.Dnsttl && !HoldsOtherTypes(record, type)) {
      state.TTL = fw::Int64::Known(*record.Dnsttl);
    } else {
      state.TTL = fw::Int64::Null();
    }
    if (!stored_ttl.IsNull() && !state.TTL.IsNull() && state.TTL != stored_ttl && HoldsOtherTypes(record, type)) {
      resp.diagnostics.add_attribute_warning(
          tf::Path::Root("dnsttl"), freeipa::kSharedTtlSummary,
          freeipa::SharedTtlDetail(state.Name.ValueString(), "dnsttl", state.TTL.ValueInt64(), stored_ttl.ValueInt64()));
    }
    const std::vector<std::string> held = HeldValues(record, type);
    // The read after an import, whose "records" is still null: a name
    // without a value of the type holds nothing to import.
    if (fw::IsImported(req.private_state) && state.Records.IsNull() && held.empty()) {
      return resp.state.RemoveResource();
    }
    // A value FreeIPA stores in its normalized form ("010 mx." as
    // "8 mx.") keeps the spelling the state has; the server's other values
    // are this resource's too, in the server's spelling.
    std::vector<std::string> values;
    if (!state.Records.IsNull()) values = freeipa::ValuesIn(type, state.Records.ValueStrings(), held);
    for (auto& other : freeipa::ValuesNotIn(type, held, values)) values.push_back(std::move(other));
    state.Records = SetOf(values);
    resp.diagnostics.append(EndUnsettled(resp.private_state));
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    DnsRecordModel plan, state;
    if (!Load(req.state, &state, resp.diagnostics) || !Load(req.plan, &plan, resp.diagnostics)) return;
    auto values = SetTexts(plan.Records, "records", resp.diagnostics);
    if (!values) return;

    // After an import the state holds no TTL (the name's may be another
    // record's): a configured one the name already holds is there.
    bool ttl_held = false;
    if (fw::IsImported(req.private_state) && state.TTL.IsNull() && plan.TTL.IsKnown() &&
        plan.Records == state.Records) {
      auto shown = Show(ctx, plan);
      if (!shown.ok()) return AddFailure(resp.diagnostics, "Failed to read DNS record", shown.status());
      ttl_held = shown->Result.Dnsttl == plan.TTL.ValueInt64();
    }
    if ((plan.TTL == state.TTL || ttl_held) && plan.Records == state.Records) {
      ctx.log().Debug("Updated DNS record has no effective difference",
                      {{"name", plan.Name.ValueString()},
                       {"zone_name", plan.ZoneName.ValueString()},
                       {"type", plan.Type.ValueString()}});
    } else {
      freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
      freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString()),
                                            .Dnsttl = IfSet(plan.TTL),
                                            .All = true};
      if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) {
        *member = freeipa::DistinctValues(plan.Type.ValueString(), *values);
      }
      // The TTL option is a number and cannot carry FreeIPA's empty
      // clearing value; an emptied setattr can. The plan showed the
      // removal, an import's too, so it is made.
      if (plan.TTL.IsNull() && !state.TTL.IsNull()) {
        opt.Setattr = std::vector<std::string>{"dnsttl="};
      }
      auto res = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.DnsrecordMod(&args, &opt); });
      // A plan that repeats what FreeIPA already holds (a value changed
      // back outside Terraform) asks for nothing; that refusal is success.
      if (!res.ok() && !HasErrorCode(res.status(), kEmptyModlistCode)) {
        AddFailure(resp.diagnostics, "Failed to update DNS record", res.status());
        if (freeipa::MayHaveRun(res.status())) SettleAfterLostReply(ctx, *this, req, {"records", "dnsttl"}, resp);
        return;
      }
    }
    resp.diagnostics.append(EndUnsettled(resp.private_state));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  // Takes off only this resource's values: other types and other values
  // under the same name belong to other resources, or to no one here.
  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    DnsRecordModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    auto values = SetTexts(state.Records, "records", resp.diagnostics);
    if (!values) return;
    freeipa::Dnsrecord probe;
    if (freeipa::DnsRecordValues(probe, state.Type.ValueString()) == nullptr || values->empty()) return;
    if (req.private_state.GetKey(kReleasedKey)) return;
    // Values a resource added (or found there) in this run stay: it took
    // this one's place.
    const auto claims = provider.Claims();
    const auto hold = claims->HoldParent(freeipa::kDnsRecordRelation, ClaimParent(state));
    // Values claimed only by resources that failed without recording them
    // stay on the name and this resource's: its destroy fails.
    const std::vector<std::string> stranded =
        freeipa::StrandedAmong(claims.get(), freeipa::kDnsRecordRelation, ClaimParent(state), *values,
                               [&](const std::string& v) {
                                 return freeipa::DnsRecordClaimKey(state.Type.ValueString(), v);
                               });
    if (!stranded.empty()) {
      AddFailure(resp.diagnostics, "Failed to delete DNS record",
                 freeipa::Status::FromText(freeipa::StrandedValues(state.Name.ValueString(), stranded)));
    }
    std::erase_if(*values, [&](const std::string& v) {
      return claims->Claimed(freeipa::kDnsRecordRelation, ClaimParent(state),
                                        freeipa::DnsRecordClaimKey(state.Type.ValueString(), v));
    });
    if (values->empty()) {
      ctx.log().Debug("DNS record values were added by another resource in this run: left on the name",
                      {{"name", state.Name.ValueString()}, {"zone_name", state.ZoneName.ValueString()}});
      if (!stranded.empty()) KeepOnly(state, stranded, resp);
      return;
    }

    auto res = Remove(ctx, state, freeipa::DistinctValues(state.Type.ValueString(), *values));
    // Some values went outside Terraform: take off those still there.
    if (!res.ok() && HasErrorCode(res.status(), kAttrValueNotFoundCode)) {
      auto shown = Show(ctx, state);
      if (!shown.ok()) {
        if (HasErrorCode(shown.status(), kNotFoundCode)) return;
        return AddFailure(resp.diagnostics, "Failed to delete DNS record", shown.status());
      }
      const std::string& type = state.Type.ValueString();
      const auto held = HeldValues(shown->Result, type);
      auto remaining = freeipa::HeldSpellings(type, freeipa::ValuesIn(type, *values, held), held);
      if (remaining.empty()) return;
      res = Remove(ctx, state, remaining);
    }
    if (res.ok() || HasErrorCode(res.status(), kNotFoundCode)) {
      if (!stranded.empty()) KeepOnly(state, stranded, resp);
      return;
    }
    AddFailure(resp.diagnostics, "Failed to delete DNS record", res.status());
    // The object stays with the values it still owns, so that the destroy
    // tried again never takes off what went for certain, or what another
    // resource of this apply claimed since; settled while the values are
    // still held.
    const std::string& type = state.Type.ValueString();
    const std::vector<std::string> sent = freeipa::DistinctValues(type, *values);
    freeipa::ValueObject object{claims, freeipa::kDnsRecordRelation, ClaimParent(state),
                                [&]() -> freeipa::Result<std::set<std::string>> {
                                  auto shown = Show(ctx, state);
                                  if (!shown.ok()) {
                                    if (HasErrorCode(shown.status(), kNotFoundCode)) return std::set<std::string>{};
                                    return shown.status();
                                  }
                                  std::set<std::string> out;
                                  for (const auto& v : HeldValues(shown->Result, type)) {
                                    out.insert(freeipa::DnsRecordClaimKey(type, v));
                                  }
                                  return out;
                                },
                                [&](const std::vector<std::string>& again) {
                                  std::vector<std::string> resend;
                                  for (const auto& v : sent) {
                                    const std::string key = freeipa::DnsRecordClaimKey(type, v);
                                    if (std::find(again.begin(), again.end(), key) != again.end()) {
                                      resend.push_back(v);
                                    }
                                  }
                                  return Remove(ctx, state, resend).status();
                                }};
    std::vector<std::string> keys;
    for (const auto& v : *values) keys.push_back(freeipa::DnsRecordClaimKey(type, v));
    std::set<std::string> owned = freeipa::OwnedAfterRemoval(object, keys, res.status());
    for (const auto& v : stranded) owned.insert(freeipa::DnsRecordClaimKey(type, v));
    auto all = SetTexts(state.Records, "records", resp.diagnostics);
    if (!all) return;
    std::vector<std::string> kept;
    for (const auto& v : *all) {
      if (owned.contains(freeipa::DnsRecordClaimKey(type, v))) kept.push_back(v);
    }
    if (kept.size() == all->size()) return;
    state.Records = SetOf(kept);
    resp.diagnostics.append(resp.state.Set(state));
    // With none left, a refresh would take every value of the name for
    // this resource's again (one resource owns them all): it drops the
    // object instead.
    if (kept.empty()) resp.diagnostics.append(resp.private_state.SetKey(kReleasedKey, "true"));
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    auto parts = SplitId(req.id);
    if (parts.size() != 3) {
      resp.diagnostics.add_error("Invalid ID format", kImportIdForm);
      return;
    }
    // Nothing is sent for an identifier that names no record.
    if (parts[0].empty() || parts[1].empty()) {
      resp.diagnostics.add_error("Invalid ID format", std::string(kImportIdForm) +
                                                          ": the record name and the zone name must not be empty");
      return;
    }
    if (!freeipa::ParseDnsRecordType(parts[2])) {
      resp.diagnostics.add_error("Invalid ID format",
                                 std::string(kImportIdForm) + ", with the record type one of " +
                                     std::string(freeipa::kDnsRecordTypeNames) + ", in upper case; “" + parts[2] +
                                     "” is none of them");
      return;
    }
    DnsRecordModel record{.Name = fw::String::Known(parts[0]),
                          .ZoneName = fw::String::Known(parts[1]),
                          .Type = fw::String::Known(parts[2])};
    resp.diagnostics.append(resp.state.Set(record));
  }

  std::map<int64_t, fw::StateUpgrader> UpgradeState(const fw::Context&) override {
    return {{0, fw::StateUpgrader{DnsRecordSchemaV0(), UpgradeFromV0}}};
  }

 private:
  // A destroy that failed keeps in the state only `kept` of its values.
  void KeepOnly(DnsRecordModel state, const std::vector<std::string>& kept, fw::DeleteResponse& resp) const {
    state.Records = SetOf(kept);
    resp.diagnostics.append(resp.state.Set(state));
  }

  static std::string ClaimParent(const DnsRecordModel& record) {
    return freeipa::DnsRecordClaimParent(record.ZoneName.ValueString(), record.Name.ValueString());
  }

  static std::vector<std::string> ClaimKeys(const DnsRecordModel& record, const std::vector<std::string>& values) {
    std::vector<std::string> keys;
    for (const auto& v : values) keys.push_back(freeipa::DnsRecordClaimKey(record.Type.ValueString(), v));
    return keys;
  }

  freeipa::Result<freeipa::DnsrecordShowResult> Show(const fw::Context& ctx, const DnsRecordModel& record) const {
    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json(record.Name.ValueString())};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(record.ZoneName.ValueString()),
                                           .All = true};
    return CallCommand(ctx, provider, &args, &opt,
                       [&](const freeipa::Client& c) { return c.DnsrecordShow(&args, &opt); });
  }

  // Those of `values` the name lacks now: all when the name is not there.
  freeipa::Result<std::vector<std::string>> AbsentValues(const fw::Context& ctx, const DnsRecordModel& record,
                                                         const std::vector<std::string>& values) const {
    auto shown = Show(ctx, record);
    if (!shown.ok()) {
      if (HasErrorCode(shown.status(), kNotFoundCode)) return values;
      return shown.status();
    }
    const std::string& type = record.Type.ValueString();
    return freeipa::ValuesNotIn(type, values, HeldValues(shown->Result, type));
  }

  // Sets the configured TTL, for a create whose values the name held; the
  // name holding that TTL already is as good.
  freeipa::Status SetTTL(const fw::Context& ctx, const DnsRecordModel& plan) const {
    if (plan.TTL.IsNull()) return {};
    freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString()),
                                          .Dnsttl = IfSet(plan.TTL)};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.DnsrecordMod(&args, &opt); });
    if (!res.ok() && HasErrorCode(res.status(), kEmptyModlistCode)) return {};
    return res.status();
  }

  bool HoldsAll(const fw::Context& ctx, const DnsRecordModel& record, const std::vector<std::string>& values) const {
    auto shown = Show(ctx, record);
    if (!shown.ok()) return false;
    const std::string& type = record.Type.ValueString();
    return freeipa::ValuesNotIn(type, values, HeldValues(shown->Result, type)).empty();
  }

  freeipa::Result<freeipa::DnsrecordDelResult> Remove(const fw::Context& ctx, const DnsRecordModel& record,
                                                      const std::vector<std::string>& values) const {
    freeipa::DnsrecordDelArgs args{.Idnsname = freeipa::Json(record.Name.ValueString())};
    freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(record.ZoneName.ValueString())};
    *freeipa::DnsRecordValues(opt, record.Type.ValueString()) = values;
    return CallCommand(ctx, provider, &args, &opt,
                       [&](const freeipa::Client& c) { return c.DnsrecordDel(&args, &opt); });
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewDnsRecord(Provider& provider) { return std::make_unique<DnsRecord>(provider); }

}  // namespace quillmoss
