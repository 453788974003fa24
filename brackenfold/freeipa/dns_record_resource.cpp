// freeipa_dns_record: the values of one record type under one name in a
// zone (dnsrecord_add, _show, _mod, _del).
#include <array>
#include <mutex>
#include <set>
#include <string>

#include "brackenfold/freeipa/attribute_binding.h"
#include "brackenfold/freeipa/client_resource.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/dns_names.h"
#include "freeipa/dns_forms.h"
#include "brackenfold/freeipa/dns_record_id.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/refresh.h"
#include "freeipa/dns_record_type.h"
#include "freeipa/dns_record_value.h"
#include "freeipa/value_claims.h"
#include "freeipa/value_ownership.h"
#include "plugin/framework/config_validators.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

using freeipa::ValuesIn;
using freeipa::ValuesNotIn;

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

// A type outside the table would send no values and store them all the
// same; the types are FreeIPA's names, in upper case. FreeIPA refuses an
// add without a value, and a name holding only a TTL is left behind.
class RecordConfigValidator final : public fw::ConfigValidator {
 public:
  std::string Description() const override {
    return "\"type\" must be one of " + std::string(freeipa::kDnsRecordTypeNames) +
           "; \"records\" must hold at least one value";
  }
  std::string MarkdownDescription() const override { return Description(); }
  void Validate(const fw::Data& config, tf::Diagnostics& diags) const override {
    fw::String type;
    diags.append(config.GetAttribute(tf::Path::Root("type"), &type));
    if (type.IsKnown() && !type.IsNull() && !freeipa::ParseDnsRecordType(type.ValueString())) {
      diags.add_attribute_error(tf::Path::Root("type"), "Invalid Attribute Value",
                                "Unknown DNS record type \"" + type.ValueString() + "\": must be one of " +
                                    std::string(freeipa::kDnsRecordTypeNames) + ", in upper case");
    }
    fw::List records;
    diags.append(config.GetAttribute(tf::Path::Root("records"), &records));
    if (records.IsKnown() && !records.IsNull() && records.Elements().empty()) {
      diags.add_attribute_error(tf::Path::Root("records"), "Invalid Attribute Value",
                                "\"records\" must hold at least one value: FreeIPA keeps no record without one");
    }
  }
};

std::string KnownText(const tf::Value& v) { return v.is_known() && !v.is_null() ? v.as_string() : ""; }

// Another spelling of the same record (case, the name made absolute, the
// zone's name for "@") is no new record; an import stores the server's.
void ReplaceUnlessSameRecord(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  fw::String zone;
  resp.diagnostics.append(req.plan.GetAttribute(tf::Path::Root("zone_name"), &zone));
  resp.requires_replace =
      !freeipa::SameRecordName(KnownText(req.plan_value), KnownText(req.state_value), zone.ValueString());
}

void ReplaceUnlessSameRecordZone(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  resp.requires_replace = !freeipa::NamesZone(KnownText(req.plan_value), KnownText(req.state_value));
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
    return {std::make_shared<RecordConfigValidator>()};
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    DNSRecordResourceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
    if (auto values = ListArg(plan.Records)) {
      ctx.log().Debug("[DEBUG] Create freeipa dns record " + plan.Name.ToString() + " ");
      if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) {
        *member = freeipa::DistinctValues(plan.Type.ValueString(), *values);
      }
    }
    FillAdd(DNSRecordResourceModel::Fields(), plan, opt, resp.diagnostics);

    plan.Id = fw::String::Known(plan.ComposeId());
    // Values another resource of the name gives up in this apply stay:
    // what the name holds already counts as added.
    const std::string type = plan.Type.ValueString();
    const Texts configured = freeipa::DistinctValues(type, plan.Records.ValueStrings());
    auto claim = Claim(plan, configured);
    // Only what the name lacks goes out, so that a lost answer leaves a
    // tainted state holding only values that were absent: the next apply's
    // destroy of it never takes off a value that was there before (an
    // administrator's), which the create would then add back.
    auto absent = AbsentValues(plan, configured);
    if (!absent.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa dns record: " + absent.status().ToString());
      return;
    }
    // What the name holds binds this resource from here on, whatever
    // becomes of the add: another resource may leave it to this claim.
    const Texts held_before = ValuesNotIn(type, configured, *absent);
    claim.Shown(ClaimKeys(type, held_before));
    if (absent->empty()) {
      ctx.log().Debug("[DEBUG] DNS record " + plan.Name.ValueString() + " holds every value already");
      claim.Keep();
      if (!SetTTL(plan, "Error creating freeipa dns record: ", resp.diagnostics)) return;
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    if (auto* member = freeipa::DnsRecordValues(opt, type)) *member = *absent;
    auto res = client().DnsrecordAdd(&args, &opt);
    claim.Settle(res.status(), IsEmptyModlist(res.status()));
    if (!ModifySucceeded(res.status(), "Error creating freeipa dns record: " + res.status().ToString(),
                         resp.diagnostics)) {
      // Tainted with what was held before where another resource relied on
      // the claim, and what was sent where it may have gone in.
      Texts owned = BoundValues(claim, type, held_before);
      if (freeipa::MayHaveRun(res.status())) owned.insert(owned.end(), absent->begin(), absent->end());
      if (owned.empty()) return;
      plan.Records = ListValue(owned);
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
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
    // Only an import leaves the required "records" null. It adopts none of
    // the name's values, which the server cannot tell apart (another
    // resource's, an administrator's): the next apply adds the configured
    // ones (those the name holds count as added, nothing is sent), and a
    // destroy before it takes none off. It takes the server's spelling of
    // the name, unless the import named the record absolutely, and the
    // name's TTL while the name holds only this type and no set identifier
    // shares it. Otherwise only this resource's values count, in the
    // state's order and spelling.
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
      if (!given.ends_with('.') || !freeipa::SameRecordName(given, *name, state.ZoneName.ValueString())) {
        state.Name = fw::String::Known(*name);
      }
      state.Records = ListValue(Texts{});
      if (state.SetIdentifier.IsNull()) {
        FillFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics);
        // The name's one TTL may be another type's resource's: not adopted.
        if (HoldsOthers(record, type, held)) state.TTL = fw::Int32::Null();
      }
    } else {
      const Texts ours = ValuesIn(type, state.Records.ValueStrings(), held);
      state.Records = ListValue(ours);
      const fw::Int32 prior_ttl = state.TTL;
      RefreshFrom(DNSRecordResourceModel::Fields(), record, state, resp.diagnostics, Absent::kCleared);
      WarnSharedTTL(prior_ttl, record, type, ours, state, resp.diagnostics);
    }
    state.Id = fw::String::Known(state.ComposeId());
    resp.diagnostics.append(resp.state.Set(state));
  }

  // Only the values that changed go: the server keeps its own order and
  // form, and other resources' values under the name stay. New values go
  // first and old ones after, so a refused value or a lost connection never
  // leaves the name with fewer of this resource's values than before.
  void Update(const fw::Context&, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    DNSRecordResourceModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    const std::string type = plan.Type.ValueString();
    const Texts planned = freeipa::DistinctValues(type, plan.Records.ValueStrings());
    const Texts prior = freeipa::DistinctValues(type, state.Records.ValueStrings());
    const Texts gone = ValuesNotIn(type, prior, planned);
    const Texts added = ValuesNotIn(type, planned, prior);
    const std::string error_prefix = "Error update freeipa dns record: ";
    // What the configuration keeps is claimed too, not only what it adds:
    // another resource of the name giving it up in this apply leaves it.
    Claim(plan, ValuesNotIn(type, planned, added)).Keep();

    bool ttl_sent = false;
    // The values sent went in (or may have): the state holds them beside the
    // old ones, so the next refresh keeps those the name holds and the next
    // apply takes off what the configuration no longer lists.
    Texts sent = added;
    Texts held_before;  // of the added values, those the name held: bound to this resource's claim
    // The state after a failed step: the prior values but those another
    // resource claims by now (given up, whether or not their removal was
    // sent), with what was held before and what was sent.
    auto keep_added = [&] {
      DNSRecordResourceModel partial = state;
      Texts both;
      for (const auto& v : state.Records.ValueStrings()) {
        const bool going = ValuesNotIn(type, {v}, gone).empty();
        if (!(going && ClaimedByOthers(plan, v))) both.push_back(v);
      }
      both.insert(both.end(), held_before.begin(), held_before.end());
      both.insert(both.end(), sent.begin(), sent.end());
      partial.Records = ListValue(both);
      if (ttl_sent) partial.TTL = plan.TTL;
      resp.diagnostics.append(resp.state.Set(partial));
    };
    if (!added.empty()) {
      auto claim = Claim(plan, added);
      // As on create, only what the name lacks goes out: a CNAME the name
      // holds already (after an import) too.
      auto absent = AbsentValues(plan, added);
      if (!absent.ok()) {
        AddClientError(resp.diagnostics, error_prefix + absent.status().ToString());
        sent.clear();
        keep_added();
        return;
      }
      sent = *absent;
      held_before = ValuesNotIn(type, added, sent);
      claim.Shown(ClaimKeys(type, held_before));
      if (sent.empty()) {
        claim.Keep();
      } else {
        // A name holds one CNAME: the new one takes the old one's place in
        // one modify, which FreeIPA makes whole or not at all.
        auto res = type == "CNAME" ? ReplaceCname(plan, state, planned, resp.diagnostics)
                                  : AddValues(plan, sent, resp.diagnostics);
        claim.Settle(res, IsEmptyModlist(res));
        if (!res.ok() && !IsEmptyModlist(res)) {
          AddClientError(resp.diagnostics, error_prefix + res.ToString());
          if (type == "CNAME" || !freeipa::MayHaveRun(res)) sent.clear();
          held_before = BoundValues(claim, type, held_before);
          keep_added();
          return;
        }
        ttl_sent = type == "CNAME" || !plan.TTL.IsNull();
      }
    }
    sent = added;  // past the add, the name holds every added value
    if (!gone.empty() && type != "CNAME" && !RemoveValues(plan, gone, error_prefix, resp.diagnostics)) {
      keep_added();
      return;
    }
    if (!(plan.TTL == state.TTL) && !ttl_sent) {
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
    const Texts values = freeipa::DistinctValues(state.Type.ValueString(), state.Records.ValueStrings());
    freeipa::Dnsrecord probe;
    if (freeipa::DnsRecordValues(probe, state.Type.ValueString()) == nullptr || values.empty()) return;
    // Values claimed only by resources that failed without recording them
    // stay on the name and this resource's: its destroy fails.
    const Texts stranded =
        freeipa::StrandedAmong(claims().get(), freeipa::kDnsRecordRelation, ClaimParent(state), values,
                               [&](const std::string& v) {
                                 return freeipa::DnsRecordClaimKey(state.Type.ValueString(), v);
                               });
    freeipa::Status ended;
    std::unique_lock<std::mutex> hold;
    if (RemoveValues(state, values, "Error delete freeipa dns record: ", resp.diagnostics, &ended, &hold) &&
        stranded.empty()) {
      return;
    }
    if (!stranded.empty()) {
      AddClientError(resp.diagnostics, "Error delete freeipa dns record: " +
                                           freeipa::StrandedValues(state.Name.ValueString(), stranded));
    }
    // The object stays with the values it still owns, so that the destroy
    // tried again never takes off what went for certain, or what another
    // resource of this apply claimed since; settled while the values are
    // still held.
    const std::string type = state.Type.ValueString();
    freeipa::ValueObject object{claims(), freeipa::kDnsRecordRelation, ClaimParent(state),
                                [&]() -> freeipa::Result<std::set<std::string>> {
                                  auto shown = Show(state);
                                  if (!shown.ok()) {
                                    if (IsNotFound(shown.status())) return std::set<std::string>{};
                                    return shown.status();
                                  }
                                  const Texts held = HeldValues(shown->Result, type);
                                  const std::vector<std::string> keys = ClaimKeys(type, held);
                                  return std::set<std::string>(keys.begin(), keys.end());
                                },
                                [&](const std::vector<std::string>& again) {
                                  Texts resend;
                                  for (const auto& v : values) {
                                    const std::string key = freeipa::DnsRecordClaimKey(type, v);
                                    if (std::find(again.begin(), again.end(), key) != again.end()) {
                                      resend.push_back(v);
                                    }
                                  }
                                  return Remove(state, resend);
                                }};
    std::set<std::string> owned =
        freeipa::OwnedAfterRemoval(object, ClaimKeys(type, freeipa::ValuesNotIn(type, values, stranded)), ended);
    for (const auto& key : ClaimKeys(type, stranded)) owned.insert(key);
    Texts kept;
    for (const auto& v : state.Records.ValueStrings()) {
      if (owned.contains(freeipa::DnsRecordClaimKey(type, v))) kept.push_back(v);
    }
    if (kept.size() == state.Records.ValueStrings().size()) return;
    state.Records = ListValue(kept);
    resp.diagnostics.append(resp.state.Set(state));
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

  // Those of `values` the name lacks now: all when the name is not there.
  freeipa::Result<Texts> AbsentValues(const DNSRecordResourceModel& m, const Texts& values) const {
    auto shown = Show(m);
    if (!shown.ok()) {
      if (IsNotFound(shown.status())) return values;
      return shown.status();
    }
    const std::string type = m.Type.ValueString();
    return ValuesNotIn(type, values, HeldValues(shown->Result, type));
  }

  // Sets the planned TTL, for a create that had no value to add; the name
  // holding it already is as good.
  bool SetTTL(const DNSRecordResourceModel& plan, const std::string& error_prefix, tf::Diagnostics& diags) const {
    if (plan.TTL.IsNull()) return true;
    DNSRecordResourceModel unset = plan;
    unset.TTL = fw::Int32::Null();
    freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
    FillModify(DNSRecordResourceModel::Fields(), plan, unset, opt, diags);
    auto res = client().DnsrecordMod(&args, &opt);
    return ModifySucceeded(res.status(), error_prefix + res.status().ToString(), diags);
  }

  // Adds `values` to the name (made anew if it went), with the planned TTL.
  freeipa::Status AddValues(const DNSRecordResourceModel& plan, const Texts& values, tf::Diagnostics& diags) const {
    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString())};
    if (auto* member = freeipa::DnsRecordValues(opt, plan.Type.ValueString())) *member = values;
    FillAdd(DNSRecordResourceModel::Fields(), plan, opt, diags);
    return client().DnsrecordAdd(&args, &opt).status();
  }

  // Sets the name's CNAME (and a changed TTL) in one modify; a name gone
  // meanwhile is made anew.
  freeipa::Status ReplaceCname(const DNSRecordResourceModel& plan, const DNSRecordResourceModel& state,
                               const Texts& values, tf::Diagnostics& diags) const {
    freeipa::DnsrecordModArgs args{.Idnsname = freeipa::Json(plan.Name.ValueString())};
    freeipa::DnsrecordModOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(plan.ZoneName.ValueString()),
                                          .Cnamerecord = values};
    FillModify(DNSRecordResourceModel::Fields(), plan, state, opt, diags);
    auto status = client().DnsrecordMod(&args, &opt).status();
    return IsNotFound(status) ? AddValues(plan, values, diags) : status;
  }

  freeipa::Status Remove(const DNSRecordResourceModel& m, const Texts& values) const {
    freeipa::DnsrecordDelArgs args{.Idnsname = freeipa::Json(m.Name.ValueString())};
    freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(m.ZoneName.ValueString())};
    if (auto* member = freeipa::DnsRecordValues(opt, m.Type.ValueString())) *member = values;
    return client().DnsrecordDel(&args, &opt).status();
  }

  // Of `held` (values a claim found held), those another resource relied
  // on, which stay this one's; the others' claims are withdrawn.
  static Texts BoundValues(freeipa::ClaimForAdd& claim, const std::string& type, const Texts& held) {
    const std::vector<std::string> bound = claim.Bound();
    Texts out;
    for (const auto& v : held) {
      if (std::find(bound.begin(), bound.end(), freeipa::DnsRecordClaimKey(type, v)) != bound.end()) out.push_back(v);
    }
    return out;
  }

  static std::vector<std::string> ClaimKeys(const std::string& type, const Texts& values) {
    std::vector<std::string> keys;
    for (const auto& v : values) keys.push_back(freeipa::DnsRecordClaimKey(type, v));
    return keys;
  }

  bool ClaimedByOthers(const DNSRecordResourceModel& m, const std::string& value) const {
    return claims() && claims()->Claimed(freeipa::kDnsRecordRelation, ClaimParent(m),
                                         freeipa::DnsRecordClaimKey(m.Type.ValueString(), value));
  }

  // Claims `values` of the record's name until the process ends, unless
  // the add that follows cannot have put them there.
  freeipa::ClaimForAdd Claim(const DNSRecordResourceModel& m, const Texts& values) const {
    std::vector<std::string> keys;
    for (const auto& v : values) keys.push_back(freeipa::DnsRecordClaimKey(m.Type.ValueString(), v));
    return freeipa::ClaimForAdd(claims(), freeipa::kDnsRecordRelation, ClaimParent(m), std::move(keys));
  }

  static std::string ClaimParent(const DNSRecordResourceModel& m) {
    return freeipa::DnsRecordClaimParent(m.ZoneName.ValueString(), m.Name.ValueString());
  }

  // Takes `values` off the name, but those another resource added (or
  // found there) in this apply; those gone already (outside Terraform)
  // count as taken off.
  // `kept_hold`: where given, takes the hold of the name's values on, for
  // what the caller settles after.
  bool RemoveValues(const DNSRecordResourceModel& m, const Texts& given, const std::string& error_prefix,
                    tf::Diagnostics& diags, freeipa::Status* ended = nullptr,
                    std::unique_lock<std::mutex>* kept_hold = nullptr) const {
    std::unique_lock<std::mutex> own_hold;
    std::unique_lock<std::mutex>& hold = kept_hold ? *kept_hold : own_hold;
    Texts values = given;
    if (claims()) {
      hold = claims()->HoldParent(freeipa::kDnsRecordRelation, ClaimParent(m));
      std::erase_if(values, [&](const std::string& v) {
        return claims()->Claimed(freeipa::kDnsRecordRelation, ClaimParent(m),
                                 freeipa::DnsRecordClaimKey(m.Type.ValueString(), v));
      });
      if (values.empty()) return true;
    }
    auto still_held = [&]() -> freeipa::Result<Texts> {
      auto shown = Show(m);
      if (!shown.ok()) return shown.status();
      const Texts held = HeldValues(shown->Result, m.Type.ValueString());
      return freeipa::HeldSpellings(m.Type.ValueString(), ValuesIn(m.Type.ValueString(), values, held), held);
    };
    auto remove = [&](const Texts& left) { return Remove(m, left); };
    return DeleteValuesSucceeded(Remove(m, values), still_held, remove, error_prefix, diags, ended);
  }

  // FreeIPA keeps one TTL per name. A TTL this resource sets that the
  // server lost is planned back; where other records share the name, the
  // change may come from another resource that sets another TTL, and the
  // two would take turns: say so.
  static void WarnSharedTTL(const fw::Int32& prior, const freeipa::Dnsrecord& record, const std::string& type,
                            const Texts& ours, const DNSRecordResourceModel& state, tf::Diagnostics& diags) {
    if (prior.IsNull() || state.TTL.IsNull() || state.TTL == prior || !HoldsOthers(record, type, ours)) return;
    diags.add_attribute_warning(
        tf::Path::Root("ttl"), freeipa::kSharedTtlSummary,
        freeipa::SharedTtlDetail(state.Name.ValueString(), "ttl", state.TTL.ValueInt32(), prior.ValueInt32()));
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewDNSRecordResource() { return std::make_unique<DNSRecordResource>(); }

}  // namespace brackenfold
