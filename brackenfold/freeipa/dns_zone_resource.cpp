// freeipa_dns_zone: one primary DNS zone (dnszone_add, _show, _mod, _del,
// _enable, _disable).
#include <algorithm>
#include <array>
#include <cctype>

#include "brackenfold/freeipa/client_resource.h"
#include "freeipa/add_if_absent.h"
#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/dns_names.h"
#include "freeipa/dns_forms.h"
#include "brackenfold/freeipa/dns_types.h"
#include "brackenfold/freeipa/dns_zone_model.h"
#include "brackenfold/freeipa/dns_zone_schema.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

std::optional<freeipa::Json> DnsNameArg(const fw::String& v) {
  return v.IsKnown() ? std::optional<freeipa::Json>(freeipa::Json(v.ValueString())) : std::nullopt;
}

// The same zone spelled another way (case, final dot, or the network of a
// reverse zone against the name the server derived) needs no new zone; an
// import fills "zone_name" with the server's name.
void ReplaceUnlessSameZone(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  fw::String computed;
  resp.diagnostics.append(req.state.GetAttribute(tf::Path::Root("computed_zone_name"), &computed));
  const std::string planned = req.plan_value.is_known() && !req.plan_value.is_null() ? req.plan_value.as_string() : "";
  const std::string held = req.state_value.is_known() && !req.state_value.is_null() ? req.state_value.as_string() : "";
  resp.requires_replace = !freeipa::NamesZone(planned, held) && !freeipa::NamesZone(planned, computed.ValueString());
}

// FreeIPA adds every zone active: one configured disabled is added closed
// (no one may query, transfer or update it), disabled, then opened as
// configured.
DnsZoneModel Closed(DnsZoneModel zone) {
  zone.AllowQuery = fw::String::Known(freeipa::kNoAddresses);
  zone.AllowTransfer = fw::String::Known(freeipa::kNoAddresses);
  zone.DynamicUpdate = fw::Bool::Known(false);
  zone.BindUpdatePolicy = fw::String::Null();
  return zone;
}

// Whether going from `held` to `to` may let someone query, transfer or
// update the zone who could not: an address list that lets anyone in, an
// update policy, dynamic updates turned on. Lists are not compared further.
bool OpensAccess(const DnsZoneModel& to, const DnsZoneModel& held) {
  auto opens = [](const fw::String& planned, const fw::String& was) {
    return planned != was && planned.IsKnown() && !planned.IsNull() &&
           !freeipa::ClosedAddressList(planned.ValueString());
  };
  const bool policy = to.BindUpdatePolicy != held.BindUpdatePolicy && !to.BindUpdatePolicy.IsNull() &&
                      !to.BindUpdatePolicy.ValueString().empty();
  return opens(to.AllowQuery, held.AllowQuery) || opens(to.AllowTransfer, held.AllowTransfer) || policy ||
         (to.DynamicUpdate.IsTrue() && !held.DynamicUpdate.IsTrue());
}

class dnsZone final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_dns_zone";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    auto attr = [](fw::Attribute a, const char* key) {
      return std::move(a).MarkdownDescription(DnsZoneDescription(key)).PlanModifiers({fw::UseStateForUnknown()});
    };
    auto with_default = [&](fw::Attribute a, const char* key, fw::Default d) {
      return attr(std::move(a).Optional().Computed().Default(std::move(d)), key);
    };
    auto flag = [&](const char* key) { return with_default(fw::Attribute::Bool(key), key, fw::StaticBool(false)); };
    auto timer = [&](const char* key, int64_t d) {
      return with_default(fw::Attribute::Int64(key), key, fw::StaticInt64(d));
    };
    resp.schema.markdown_description = "FreeIPA DNS Zone resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        fw::Attribute::String("zone_name")
            .Required()
            .MarkdownDescription(DnsZoneDescription("zone_name"))
            .PlanModifiers({fw::UseStateForUnknown(),
                            fw::RequiresReplaceIf(ReplaceUnlessSameZone,
                                                  "A change that names another zone replaces the zone.",
                                                  "A change that names another zone replaces the zone.")}),
        flag("is_reverse_zone"),
        flag("disable_zone"),
        flag("skip_overlap_check"),
        attr(fw::Attribute::String("authoritative_nameserver").Optional().Computed(), "authoritative_nameserver"),
        flag("skip_nameserver_check"),
        attr(fw::Attribute::String("admin_email_address").Optional(), "admin_email_address"),
        timer("soa_refresh", 3600),
        timer("soa_retry", 900),
        timer("soa_expire", 1209600),
        timer("soa_minimum", 3600),
        attr(fw::Attribute::Int64("ttl").Optional(), "ttl"),
        attr(fw::Attribute::Int64("default_ttl").Optional(), "default_ttl"),
        flag("dynamic_updates"),
        attr(fw::Attribute::String("bind_update_policy").Optional(), "bind_update_policy"),
        with_default(fw::Attribute::String("allow_query"), "allow_query", fw::StaticString("any;")),
        with_default(fw::Attribute::String("allow_transfer"), "allow_transfer", fw::StaticString("none;")),
        attr(fw::Attribute::StringList("zone_forwarders").Optional(), "zone_forwarders"),
        flag("allow_prt_sync"),
        flag("allow_inline_dnssec_signing"),
        attr(fw::Attribute::String("nsec3param_record").Optional(), "nsec3param_record"),
        attr(fw::Attribute::String("computed_zone_name").Computed(), "computed_zone_name"),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    DnsZoneModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::DnszoneAddArgs args;
    freeipa::DnszoneAddOptionalArgs opt;
    if (plan.IsReverseZone.IsTrue()) {
      opt.NameFromIP = plan.ZoneName.ValueString();
    } else {
      opt.Idnsname = freeipa::Json(plan.ZoneName.ValueString());
    }
    if (plan.SkipOverlapCheck.IsTrue()) opt.SkipOverlapCheck = true;
    if (plan.SkipNameserverCheck.IsTrue()) opt.SkipNameserverCheck = true;
    plan.SkipOverlapCheck = fw::Bool::Known(plan.SkipOverlapCheck.IsTrue());
    plan.SkipNameserverCheck = fw::Bool::Known(plan.SkipNameserverCheck.IsTrue());
    opt.Idnssoamname = DnsNameArg(plan.AuthoritativeNameserver);
    opt.Idnssoarname = DnsNameArg(plan.AdminEmailAddress);
    const bool disabled = plan.DisableZone.IsTrue();
    FillAdd(DnsZoneModel::Fields(), disabled ? Closed(plan) : plan, opt, resp.diagnostics);

    // A zone there before the add is not this resource's: it is refused as
    // FreeIPA's add would refuse it, and only one known absent is kept after
    // a lost reply (a destroy deletes a zone with all its records).
    const auto expected = ExpectedZoneName(plan);
    auto add = [&] { return client().DnszoneAdd(&args, &opt); };
    auto res = expected ? freeipa::AddIfAbsent({"DNS zone", *expected}, [&] { return Show(*expected); }, add) : add();
    // The name server FreeIPA picked when none was configured.
    if (plan.AuthoritativeNameserver.IsUnknown()) {
      auto picked = res.ok() ? dns_zone_detail::SoaMname(res->Result, resp.diagnostics) : std::nullopt;
      plan.AuthoritativeNameserver = picked ? fw::String::Known(*picked) : fw::String::Null();
    }
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa dns zone: " + res.status().ToString());
      const bool may_have_made = expected && freeipa::MayHaveRun(res.status());
      if (auto name = may_have_made ? CreatedZoneName(plan) : std::nullopt) {
        plan.Id = fw::String::Known(*name);
        plan.ComputedZoneName = fw::String::Known(*name);
        KeepIfMayHaveRun(res.status(), plan, resp);
      }
      return;
    }
    ctx.log().Debug("[DEBUG] Create freeipa dns zone " + plan.ZoneName.ValueString() +
                    " result: " + JsonText(res->Result.Idnsname));
    auto name = DnsName(res->Result.Idnsname, "idnsname", resp.diagnostics);
    if (!name) {
      // The zone exists all the same: keep it in state with the error, so
      // Terraform marks it for replacement instead of adding it twice.
      name = CreatedZoneName(plan);
      if (!name) return;
      plan.Id = fw::String::Known(*name);
      plan.ComputedZoneName = fw::String::Known(*name);
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    plan.Id = fw::String::Known(*name);
    plan.ComputedZoneName = fw::String::Known(*name);
    if (!disabled) {
      resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
    // Should a later call fail, the zone exists: the state says what it
    // holds, with the error, so Terraform replaces it rather than add it
    // twice.
    DnsZoneModel held = Closed(plan);
    held.DisableZone = fw::Bool::Known(false);
    if (auto done = SetActive(*name, false); !done.ok()) {
      AddClientError(resp.diagnostics, "DNS zone disable/enable. Something went wrong: " + done.status().ToString() +
                                           (freeipa::MayHaveRun(done.status()) ? "; before it, FreeIPA held"
                                                                               : "; FreeIPA holds") +
                                           " the zone active, closed to queries, transfers and updates");
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    held.DisableZone = plan.DisableZone;
    if (!Modify(plan, held, resp.diagnostics, "disabled, closed to queries, transfers and updates")) {
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    DnsZoneModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    auto res = Show(state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Read freeipa dns zone " + state.ZoneName.ValueString() + ": " + ResultText(res));
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] DNS zone " + NameOrId(state.ZoneName, state.Id) + " not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, "Error reading freeipa DNS zone: " + res.status().ToString());
      return;
    }
    const freeipa::Dnszone& zone = res->Result;
    auto name = DnsName(zone.Idnsname, "idnsname", resp.diagnostics);
    if (!name) return;

    // After an import only "id" is known. The name and the attributes that
    // have defaults come from the server, so that the configuration that
    // matches plans no change; values without a default stay unknown to
    // the state until configured, so that none is cleared unasked.
    const bool imported = state.ZoneName.IsNull();
    if (imported) {
      // The name as the import gave it, the id as a create stores it.
      state.ZoneName = state.Id;
      state.Id = fw::String::Known(*name);
      state.IsReverseZone = fw::Bool::Known(name->ends_with(".arpa."));
      state.SkipOverlapCheck = fw::Bool::Known(false);
      state.SkipNameserverCheck = fw::Bool::Known(false);
    }
    ctx.log().Debug("[DEBUG] Read freeipa DNS Zone " + state.ZoneName.ValueString());
    const DnsZoneModel prior = state;
    RefreshFrom(DnsZoneModel::Fields(), zone, state, resp.diagnostics, Absent::kCleared);
    if (resp.diagnostics.has_error()) return;
    KeepConfiguredForms(prior, state);
    if (imported) {
      // dnszone_add gives these only when asked: a zone holding one was
      // given it.
      if (zone.Dnsttl) state.TTL = fw::Int64::Known(*zone.Dnsttl);
      if (zone.Dnsdefaultttl) state.DefaultTTL = fw::Int64::Known(*zone.Dnsdefaultttl);
      if (zone.Nsec3paramrecord) state.Nsec3ParamRecord = fw::String::Known(zone.Nsec3paramrecord.value_or(""));
      // A mailbox other than the one every new zone gets was chosen.
      auto mailbox = dns_zone_detail::SoaRname(zone, resp.diagnostics);
      if (mailbox && !freeipa::IsDefaultSoaMailbox(*mailbox)) state.AdminEmailAddress = fw::String::Known(*mailbox);
    }
    if (!zone.Idnsallowsyncptr) state.AllowPtrSync = fw::Bool::Known(false);
    state.ComputedZoneName = fw::String::Known(*name);
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    DnsZoneModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;
    const std::string zone = plan.ZoneName.ValueString();
    ctx.log().Debug("[DEBUG] Update freeipa dns zone " + zone + ": " + fw::ModelText(plan));

    freeipa::DnszoneModArgs args;
    freeipa::DnszoneModOptionalArgs opt{.Idnsname = freeipa::Json(plan.Id.ValueString())};
    bool changed = FillModify(DnsZoneModel::Fields(), plan, state, opt, resp.diagnostics);
    // The SOA names go out as DNS-name objects, which no row sends. FreeIPA
    // refuses to clear either: a removed name server stays the server's, a
    // removed mailbox goes back to the one a new zone gets.
    if (!(plan.AuthoritativeNameserver == state.AuthoritativeNameserver) && !plan.AuthoritativeNameserver.IsNull()) {
      opt.Idnssoamname = freeipa::Json(plan.AuthoritativeNameserver.ValueString());
      changed = true;
    }
    // An address and the mailbox name FreeIPA stores for it (an import
    // reads the latter) are one mailbox: FreeIPA would find nothing to modify.
    const bool same_mailbox = !plan.AdminEmailAddress.IsNull() && !state.AdminEmailAddress.IsNull() &&
                              freeipa::SameSoaMailbox(state.AdminEmailAddress.ValueString(),
                                                      plan.AdminEmailAddress.ValueString());
    if (!(plan.AdminEmailAddress == state.AdminEmailAddress) && !same_mailbox) {
      opt.Idnssoarname = freeipa::Json(plan.AdminEmailAddress.IsNull() ? freeipa::DefaultSoaMailbox()
                                                                      : plan.AdminEmailAddress.ValueString());
      changed = true;
    }
    // In the first apply run after an import, a configured mailbox may be
    // the default the import left out of the state.
    if (opt.Idnssoarname && state.AdminEmailAddress.IsNull() && fw::IsImported(req.private_state)) {
      auto current = Show(plan.Id.ValueString());
      if (!current.ok()) {
        AddClientError(resp.diagnostics, "Error reading freeipa DNS zone: " + current.status().ToString());
        return;
      }
      auto held = dns_zone_detail::SoaRname(current->Result, resp.diagnostics);
      if (held && freeipa::SameSoaMailbox(*held, plan.AdminEmailAddress.ValueString())) {
        opt.Idnssoarname.reset();
        changed = CarriesChange(DnsZoneModel::Fields(), opt) || opt.Idnssoamname.has_value();
      }
    }
    // FreeIPA's modify checks a new name server unless forced.
    if (plan.SkipNameserverCheck.IsTrue()) opt.Force = true;
    ctx.log().Debug("[DEBUG] Update freeipa dns zone " + zone + " hasChange: " + (changed ? "true" : "false"));
    ctx.log().Debug("[DEBUG] Update freeipa dns zone " + zone + " plan disabled " + plan.DisableZone.ToString() +
                    " - state disabled " + state.DisableZone.ToString());
    // A disable goes first, an enable last, so the zone is never served
    // with more access than either configuration gives it; what may open
    // access goes out only once the disable went through. A failure leaves
    // in the state what the zone holds.
    const bool switched = !(plan.DisableZone == state.DisableZone);
    const bool disable = plan.DisableZone.IsTrue();
    DnsZoneModel held = state;
    if (switched && disable) {
      if (const freeipa::Status off = SwitchedTo(plan.Id.ValueString(), true, resp.diagnostics); !off.ok()) {
        if (changed && OpensAccess(plan, state)) {
          // A lost answer leaves the zone as it may be: disabled or not.
          AddClientError(resp.diagnostics, "DNS zone " + zone + ": its other changes were not sent, as they may open "
                                           "access to a zone that " +
                                               (freeipa::MayHaveRun(off) ? "may still be active" : "is still active"));
          return;
        }
        if (changed) SendModify(args, opt, plan, held, resp.diagnostics);
        resp.diagnostics.append(resp.state.Set(held));
        return;
      }
      held.DisableZone = plan.DisableZone;
    }
    if (changed && !SendModify(args, opt, plan, held, resp.diagnostics)) {
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    if (switched && !disable && !SwitchedTo(plan.Id.ValueString(), false, resp.diagnostics).ok()) {
      resp.diagnostics.append(resp.state.Set(held));
      return;
    }
    // The planned values are what the server now holds; the modify's reply
    // is not consulted, so a cleared TTL stays null.
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    DnsZoneModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;
    freeipa::DnszoneDelArgs args;
    freeipa::DnszoneDelOptionalArgs opt{.Idnsname = std::vector<freeipa::Json>{freeipa::Json(state.Id.ValueString())}};
    auto res = client().DnszoneDel(&args, &opt);
    DeleteSucceeded(res.status(), "Error delete freeipa dns zone: " + res.status().ToString(), resp.diagnostics);
  }

 private:
  freeipa::Result<freeipa::DnszoneShowResult> Show(const std::string& id) const {
    freeipa::DnszoneShowArgs args;
    freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json(id), .Rights = true, .All = true};
    return client().DnszoneShow(&args, &opt);
  }

  // The name FreeIPA gives the zone: the network's reverse zone, or the
  // name absolute and in lower case.
  static std::optional<std::string> ExpectedZoneName(const DnsZoneModel& plan) {
    std::string expected = plan.ZoneName.ValueString();
    if (plan.IsReverseZone.IsTrue()) return freeipa::ReverseZoneName(expected);
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!expected.ends_with('.')) expected += '.';
    return expected;
  }

  // The name of a zone just added, looked up under the name FreeIPA gives it.
  std::optional<std::string> CreatedZoneName(const DnsZoneModel& plan) const {
    auto expected = ExpectedZoneName(plan);
    if (!expected) return std::nullopt;
    auto shown = Show(*expected);
    if (!shown.ok()) return std::nullopt;
    tf::Diagnostics ignored;
    return DnsName(shown->Result.Idnsname, "idnsname", ignored).value_or(*expected);
  }

  // The update's modify. `held` takes the planned values (but whether the
  // zone is disabled) on success, and those the plan sets after a lost
  // answer.
  // `holding` ("disabled, closed to ..."): what the zone held before the
  // modify, for the error; empty: not said.
  bool SendModify(const freeipa::DnszoneModArgs& args, const freeipa::DnszoneModOptionalArgs& opt,
                  const DnsZoneModel& plan, DnsZoneModel& held, tf::Diagnostics& diags,
                  std::string_view holding = {}) const {
    auto res = client().DnszoneMod(&args, &opt);
    const fw::Bool disabled = held.DisableZone;
    std::string error = "Error update freeipa dns zone: " + res.status().ToString();
    if (!holding.empty()) {
      error += std::string(freeipa::MayHaveRun(res.status()) ? "; before it, FreeIPA held" : "; FreeIPA holds") +
               " the zone " + std::string(holding);
    }
    const bool done = ModifySucceeded(res.status(), error, diags);
    if (done) {
      held = plan;
    } else if (freeipa::MayHaveRun(res.status())) {
      TakeSetValues(DnsZoneModel::Fields(), plan, held);
    }
    held.DisableZone = disabled;
    return done;
  }

  // The create's modify of what `held` (the zone as added) lacks of `plan`.
  bool Modify(const DnsZoneModel& plan, DnsZoneModel& held, tf::Diagnostics& diags, std::string_view holding) const {
    freeipa::DnszoneModArgs args;
    freeipa::DnszoneModOptionalArgs opt{.Idnsname = freeipa::Json(plan.Id.ValueString())};
    if (!FillModify(DnsZoneModel::Fields(), plan, held, opt, diags)) return true;
    if (diags.has_error()) return false;
    return SendModify(args, opt, plan, held, diags, holding);
  }

  // Disables or enables the zone; the failure is also in `diags`.
  freeipa::Status SwitchedTo(const std::string& id, bool disable, tf::Diagnostics& diags) const {
    freeipa::Result<bool> done = SetActive(id, !disable);
    if (done.ok()) return freeipa::Status();
    AddClientError(diags, std::string("DNS zone ") + (disable ? "disable" : "enable") +
                              ". Something went wrong: " + done.status().ToString());
    return done.status();
  }

  freeipa::Result<bool> SetActive(const std::string& id, bool active) const {
    if (active) {
      freeipa::DnszoneEnableArgs args;
      freeipa::DnszoneEnableOptionalArgs opt{.Idnsname = freeipa::Json(id)};
      auto res = client().DnszoneEnable(&args, &opt);
      if (!res.ok()) return res.status();
      return true;
    }
    freeipa::DnszoneDisableArgs args;
    freeipa::DnszoneDisableOptionalArgs opt{.Idnsname = freeipa::Json(id)};
    auto res = client().DnszoneDisable(&args, &opt);
    if (!res.ok()) return res.status();
    return true;
  }

  static std::string JsonText(const freeipa::Json& value) {
    auto text = value.Dump();
    return text.ok() ? *text : "<unprintable>";
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewDNSZoneResource() { return std::make_unique<dnsZone>(); }

}  // namespace brackenfold
