// freeipa_host: one FreeIPA host (host_add, host_show, host_mod, host_del).
#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include "brackenfold/freeipa/host_model.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/lower_cased_name.h"
#include "brackenfold/freeipa/client_resource.h"
#include "plugin/framework/plan_modifiers.h"
#include "freeipa/add_if_absent.h"
#include "freeipa/enrolled_host.h"
#include "freeipa/host_name.h"
#include "freeipa/member_names.h"
#include "plugin/log/mask.h"

namespace brackenfold {

namespace {

// Certificates go out as untyped values, each holding one text.
std::vector<freeipa::Json> CertificateArgs(const fw::List& list) {
  std::vector<freeipa::Json> out;
  for (const auto& text : list.ValueStrings()) out.emplace_back(text);
  return out;
}

// The model in its natural form ({"a" <null> ["x"] true}), with the
// password attributes masked.
std::string PlanText(const HostModel& model) {
  std::string out = "{";
  for (const auto& f : HostModel::Fields()) {
    if (out.size() > 1) out += ' ';
    std::visit(
        [&](auto member) {
          const auto& v = model.*member;
          const bool secret = f.key == "userpassword" || f.key == "generated_password";
          out += secret && v.IsKnown() ? std::string(plugin::log::kMask) : v.ToString();
        },
        f.member);
  }
  return out + "}";
}

// Whether a planned address replaces the host: when it changes, but not
// when the prior state holds none (after an import the address is unknown
// to the server's reply, and the configured one is then taken in place).
bool AddressReplaces(const tf::Value& held, const tf::Value& planned) {
  return planned != held && !held.is_null();
}

fw::PlanModifierPtr RequiresReplaceUnlessImported() {
  return fw::RequiresReplaceIf(
      [](const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
        resp.requires_replace = AddressReplaces(req.state_value, req.plan_value);
      },
      "If the value of this attribute changes, Terraform will destroy and recreate the resource.",
      "If the value of this attribute changes, Terraform will destroy and recreate the resource.");
}

// The generated password stays what the state holds unless the plan turns
// random_password on: only a modify asking for one makes a new password.
class KeepsGeneratedPassword final : public fw::PlanModifier {
 public:
  std::string Description() const override { return "Keeps the password generated before."; }
  std::string MarkdownDescription() const override { return Description(); }
  void PlanModify(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) const override {
    if (req.state.IsNull() || req.plan_value.is_known()) return;
    tf::Diagnostics diags;
    const tf::Value planned = req.plan.GetAttributeValue(tf::Path::Root("random_password"), diags);
    const tf::Value held = req.state.GetAttributeValue(tf::Path::Root("random_password"), diags);
    const auto on = [](const tf::Value& v) { return v.is_known() && !v.is_null() && v.as_bool(); };
    if (diags.has_error() || !planned.is_known() || (on(planned) && !on(held))) return;
    resp.plan_value = req.state_value;
  }
};

// Pre-authentication left out of the configuration plans what the host
// holds: on a new host FreeIPA's default (required unless turned off), on
// an existing one the state's value, so no plan changes it unasked.
class KeepsHeldPreAuth final : public fw::PlanModifier {
 public:
  std::string Description() const override {
    return "Left out of the configuration, keeps the host's value (true on a new host).";
  }
  std::string MarkdownDescription() const override { return Description(); }
  void PlanModify(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) const override {
    if (req.plan.IsNull() || !req.config_value.is_null()) return;
    resp.plan_value = req.state.IsNull() ? tf::Value::BoolVal(true) : req.state_value;
  }
};

fw::String AssignedView(const freeipa::Host& host) {
  return host.Ipaassignedidview ? fw::String::Known(std::string(*host.Ipaassignedidview)) : fw::String::Null();
}

// Whether the last read found the host enrolled (freeipa/enrolled_host.h):
// each read writes it from its show, a create or a password sent clears it.
constexpr const char* kEnrolledKey = "enrolled";

// The attribute by which the plan asks FreeIPA for a new one-time
// password; empty when it asks for none.
std::string_view NewPasswordAttribute(const HostModel& plan, const HostModel& state) {
  if (!plan.UserPassword.IsNull() && plan.UserPassword != state.UserPassword) return "userpassword";
  if (plan.RandomPassword.IsTrue() && !state.RandomPassword.IsTrue()) return "random_password";
  return {};
}

bool NeedsCurrentHost(const HostModel& plan, const HostModel& state) {
  if (plan.UserCertificates != state.UserCertificates) return true;
  for (const auto& row : HostModel::Fields()) {
    if (!row.Has(kEditedInPlace)) continue;
    if (plan.*std::get<fw::List HostModel::*>(row.member) != state.*std::get<fw::List HostModel::*>(row.member)) {
      return true;
    }
  }
  return false;
}

class HostResource final : public ClientResource {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_host";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Host resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Host name").PlanModifiers(
            {RequiresReplaceUnlessSameHostName()}),
        A::String("ip_address")
            .Required()
            .MarkdownDescription("IP address of the host")
            .PlanModifiers({RequiresReplaceUnlessImported()}),
        A::String("description").Optional().MarkdownDescription("A description of this host"),
        A::String("locality").Optional().MarkdownDescription("Host locality (e.g. 'Baltimore, MD')"),
        A::String("location").Optional().MarkdownDescription("Host location (e.g. 'Lab 2')"),
        A::String("platform").Optional().MarkdownDescription("Host hardware platform (e.g. 'Lenovo T61')"),
        A::String("operating_system")
            .Optional()
            .MarkdownDescription("Host operating system and version (e.g. 'Fedora 40')"),
        A::StringList("user_certificates").Optional().MarkdownDescription("Base-64 encoded host certificate"),
        A::StringList("mac_addresses").Optional().MarkdownDescription("Hardware MAC address(es) on this host"),
        A::StringList("ipasshpubkeys").Optional().MarkdownDescription("SSH public keys"),
        A::StringList("userclass")
            .Optional()
            .MarkdownDescription(
                "Host category (semantics placed on this attribute are for local interpretation)"),
        A::String("assigned_idview")
            .Computed()
            .MarkdownDescription("Assigned ID View (assigned with FreeIPA's idview_apply)")
            .PlanModifiers({fw::UseStateForUnknown()}),
        A::StringList("krb_auth_indicators")
            .Optional()
            .MarkdownDescription(
                "Defines a whitelist for Authentication Indicators. Use 'otp' to allow OTP-based 2FA "
                "authentications. Use 'radius' to allow RADIUS-based 2FA authentications. Other values may "
                "be used for custom configurations."),
        A::Bool("krb_preauth")
            .Optional()
            .Computed()
            .MarkdownDescription("Pre-authentication is required for the service")
            .PlanModifiers({std::make_shared<KeepsHeldPreAuth>()}),
        A::Bool("trusted_for_delegation")
            .Optional()
            .MarkdownDescription("Client credentials may be delegated to the service"),
        A::Bool("trusted_to_auth_as_delegate")
            .Optional()
            .MarkdownDescription("The service is allowed to authenticate on behalf of a client"),
        A::Bool("force").Optional().MarkdownDescription("Skip host's DNS check (A/AAAA) before adding it"),
        A::String("userpassword").Optional().Sensitive().MarkdownDescription("Password used in bulk enrollment"),
        A::Bool("random_password")
            .Optional()
            .MarkdownDescription("Generate a random password to be used in bulk enrollment"),
        A::String("generated_password")
            .Computed()
            .Sensitive()
            .PlanModifiers({std::make_shared<KeepsGeneratedPassword>()})
            .MarkdownDescription("Generated random password created at host creation"),
    };
  }

  // A new one-time password for a host the last read found enrolled fails
  // an update in place (FreeIPA refuses it at apply, which then changes
  // nothing), while a replacement's add takes it. A `-replace` and the plan
  // `terraform destroy` makes first look like an update here: the plan warns.
  void ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) override {
    if (req.plan.IsNull() || req.state.IsNull() || !req.private_state.GetKey(kEnrolledKey)) return;
    HostModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    resp.diagnostics.append(req.state.Get(&state));
    if (resp.diagnostics.has_error() || ReplacesHost(req)) return;
    const std::string_view attribute = NewPasswordAttribute(plan, state);
    if (attribute.empty()) return;
    resp.diagnostics.add_attribute_warning(
        tf::Path::Root(std::string(attribute)), freeipa::kEnrolledHostSummary,
        freeipa::EnrolledHostDetail(plan.Name.ValueString(), attribute, "“userpassword” and “random_password”"));
  }

  // Whether the plan's name or address replaces the host, as their plan
  // modifiers decide.
  static bool ReplacesHost(const fw::ModifyPlanRequest& req) {
    tf::Diagnostics ignored;
    const auto held_and_planned = [&](const char* key) {
      return std::pair{req.state.GetAttributeValue(tf::Path::Root(key), ignored),
                       req.plan.GetAttributeValue(tf::Path::Root(key), ignored)};
    };
    const auto [held_name, planned_name] = held_and_planned("name");
    const auto [held_address, planned_address] = held_and_planned("ip_address");
    return NamesAnotherHost(held_name, planned_name) || AddressReplaces(held_address, planned_address);
  }

  // A short name would send the show before the add to the host of that
  // short name, and an import's replacement would delete that host before
  // FreeIPA refused the add: it is refused before any request.
  void ValidateConfig(const fw::Context&, const fw::ValidateConfigRequest& req,
                      fw::ValidateConfigResponse& resp) override {
    fw::String name;
    resp.diagnostics.append(req.config.GetAttribute(tf::Path::Root("name"), &name));
    if (!name.IsKnown() || name.IsNull()) return;
    if (std::string refusal = freeipa::HostNameRefusalDetail(name.ValueString()); !refusal.empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("name"), "Invalid Attribute Value", refusal);
    }
  }

  void Create(const fw::Context&, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    HostModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::HostAddArgs args{.Fqdn = plan.Name.ValueString()};
    freeipa::HostAddOptionalArgs opt;
    FillAdd(HostModel::Fields(), plan, opt, resp.diagnostics);
    if (!plan.UserCertificates.IsNull()) opt.Usercertificate = CertificateArgs(plan.UserCertificates);
    // Planned as FreeIPA's default when left out: only a configured value
    // goes out.
    fw::Bool configured_preauth;
    resp.diagnostics.append(req.config.GetAttribute(tf::Path::Root("krb_preauth"), &configured_preauth));
    if (resp.diagnostics.has_error()) return;
    if (configured_preauth.IsNull()) opt.Ipakrbrequirespreauth.reset();

    plan.Id = fw::String::Known(plan.Name.ValueString());
    freeipa::HostShowArgs show_args{.Fqdn = args.Fqdn};
    freeipa::HostShowOptionalArgs show_opt{.NoMembers = true};
    auto res = freeipa::AddIfAbsent(
        {"host", args.Fqdn}, [&] { return client().HostShow(&show_args, &show_opt); },
        [&](const freeipa::HostShowResult& shown) {
          return freeipa::HostNameKey(shown.Result.Fqdn) == freeipa::HostNameKey(args.Fqdn);
        },
        [&] { return client().HostAdd(&args, &opt); });
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa host: " + res.status().ToString());
      KeepIfMayHaveRun(res.status(), plan, resp);
      return;
    }
    plan.GeneratedPassword = fw::String::Known(
        plan.RandomPassword.IsTrue() ? res->Result.Randompassword.value_or("") : std::string());
    plan.AssignedIdView = AssignedView(res->Result);
    resp.diagnostics.append(resp.private_state.SetKey(kEnrolledKey, ""));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    HostModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    // Right after an import only "id" is set: the host is named by it (the
    // import mark tells that read from later ones).
    const bool imported = state.Name.IsNull();
    freeipa::HostShowArgs args{.Fqdn = imported ? state.Id.ValueString() : state.Name.ValueString()};
    freeipa::HostShowOptionalArgs opt{.All = true};
    auto res = client().HostShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound(res.status())) {
        ctx.log().Debug("[DEBUG] Host not found");
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics, "Error reading freeipa host: " + res.status().ToString());
      return;
    }
    const freeipa::Host& host = res->Result;
    ctx.log().Debug("[DEBUG] Read freeipa host " + LogText(host));

    // The name as the import gave it stands while it names this host (FreeIPA
    // drops a final dot and lower-cases), as a configured one would.
    if (imported && freeipa::HostNameKey(state.Id.ValueString()) == freeipa::HostNameKey(host.Fqdn)) {
      state.Name = state.Id;
    }
    ReadInto(HostModel::Fields(), host, state, fw::IsImported(req.private_state) && imported, resp.diagnostics);
    state.AssignedIdView = AssignedView(host);
    resp.diagnostics.append(resp.private_state.SetKey(
        kEnrolledKey, freeipa::RefusesPassword(host.HasPassword, host.HasKeytab) ? "true" : ""));

    // FreeIPA shows a generated password only in the reply that made it: a
    // read keeps the one create or update stored.
    if (host.Randompassword && state.RandomPassword.IsTrue()) {
      state.GeneratedPassword = fw::String::Known(*host.Randompassword);
    } else if (state.GeneratedPassword.IsNull()) {
      state.GeneratedPassword = fw::String::Known("");
    }
    state.Id = state.Name;
    ctx.log().Debug("[DEBUG] Read freeipa host " + host.Fqdn);
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    HostModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::HostModArgs args{.Fqdn = plan.Name.ValueString()};
    ctx.log().Debug("[DEBUG] Update freeipa host " + plan.Name.ValueString() + " from plan = " + PlanText(plan));
    freeipa::HostModOptionalArgs opt;
    FillModify(HostModel::Fields(), plan, state, opt, resp.diagnostics);
    ListEdits certificates;
    if (NeedsCurrentHost(plan, state)) {
      // What others wrote stays: the lists change value by value against
      // the host as it is now.
      freeipa::HostShowArgs show{.Fqdn = plan.Name.ValueString()};
      freeipa::HostShowOptionalArgs show_opt{.All = true};
      auto current = client().HostShow(&show, &show_opt);
      if (!current.ok()) {
        AddClientError(resp.diagnostics, "Error reading freeipa host: " + current.status().ToString());
        return;
      }
      FillListEdits(HostModel::Fields(), plan, state, current->Result, opt, resp.diagnostics);
      certificates = EditsBetween(plan.UserCertificates.ValueStrings(), state.UserCertificates.ValueStrings(),
                                  CertificateTexts(current->Result.Usercertificate).value_or(Texts{}),
                                  SameIgnoringBlanks);
    }
    if (resp.diagnostics.has_error()) return;

    // A certificate taken out goes first, and nothing else goes out until it
    // is gone (the modify may grant more, as a new certificate does): no
    // moment keeps it beside what replaces it, and no refusal of the rest
    // keeps it. A failure leaves in the state what the host holds.
    HostModel held = state;
    if (!certificates.deleted.empty()) {
      if (!SendCertificates(plan.Name.ValueString(), certificates.deleted, false, resp.diagnostics).ok()) return;
      held.UserCertificates = ListWithout(state.UserCertificates, certificates.deleted);
    }

    // A modify goes out only with something to change: certificates have
    // commands of their own, and an add-only flag or a removed one-time
    // password leave it nothing to send.
    std::optional<freeipa::HostModResult> modified;
    if (CarriesChange(HostModel::Fields(), opt)) {
      auto res = client().HostMod(&args, &opt);
      if (!ModifySucceeded(res.status(), res.status().ToString(), resp.diagnostics)) {
        if (!certificates.deleted.empty()) resp.diagnostics.append(resp.state.Set(held));
        return;
      }
      if (res.ok()) modified = std::move(*res);
      // A password staged now makes the host take one again.
      if (res.ok() && (!opt.Userpassword.value_or("").empty() || opt.Random.value_or(false))) {
        resp.diagnostics.append(resp.private_state.SetKey(kEnrolledKey, ""));
      }
    }

    // A password generated by this modify is in its reply only: keep it.
    plan.GeneratedPassword = state.GeneratedPassword;
    if (modified && opt.Random.value_or(false) && modified->Result.Randompassword) {
      plan.GeneratedPassword = fw::String::Known(std::string(*modified->Result.Randompassword));
    }
    // A name changed only in its spelling keeps the id the plan holds.
    if (!plan.Id.IsKnown()) plan.Id = fw::String::Known(plan.Name.ValueString());
    if (!certificates.added.empty()) {
      freeipa::Status added = SendCertificates(plan.Name.ValueString(), certificates.added, true, resp.diagnostics);
      // Without an answer they may be there: the state keeps them for the
      // next read to settle.
      if (!added.ok() && !freeipa::MayHaveRun(added)) {
        plan.UserCertificates = ListWithout(plan.UserCertificates, certificates.added);
      }
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  // Certificates are added and removed by their own commands: a modify
  // would revoke every certificate it leaves out. A failure comes back with
  // its error in `diags`.
  freeipa::Status SendCertificates(const std::string& fqdn, const Texts& certificates, bool add,
                                   tf::Diagnostics& diags) const {
    const auto sent = CertificateArgs(fw::List::FromStrings(certificates));
    freeipa::Status status;
    if (add) {
      freeipa::HostAddCertArgs args{.Fqdn = fqdn, .Usercertificate = sent};
      status = client().HostAddCert(&args).status();
    } else {
      freeipa::HostRemoveCertArgs args{.Fqdn = fqdn, .Usercertificate = sent};
      status = client().HostRemoveCert(&args).status();
    }
    if (!status.ok()) {
      AddClientError(diags, std::string(add ? "Error adding certificates to" : "Error removing certificates from") +
                                " freeipa host " + fqdn + ": " + status.ToString());
    }
    return status;
  }

  // `list` less the certificates FreeIPA compares equal to one of `gone`.
  static fw::List ListWithout(const fw::List& list, const Texts& gone) {
    if (list.IsNull()) return list;
    Texts kept;
    for (const auto& text : list.ValueStrings()) {
      if (std::none_of(gone.begin(), gone.end(), [&](const std::string& g) { return SameIgnoringBlanks(text, g); })) {
        kept.push_back(text);
      }
    }
    return ListValue(kept);
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    HostModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Delete freeipa host Id " + state.Id.ValueString());
    ctx.log().Debug("[DEBUG] Delete freeipa host Name " + state.Name.ValueString());
    freeipa::HostDelArgs args{.Fqdn = {state.Name.IsNull() ? state.Id.ValueString() : state.Name.ValueString()}};
    freeipa::HostDelOptionalArgs opt{.Updatedns = true};
    auto res = client().HostDel(&args, &opt);
    DeleteSucceeded(res.status(),
                    "[DEBUG] Host " + state.Id.ValueString() + " deletion failed: " + res.status().ToString(),
                    resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewHostResource() { return std::make_unique<HostResource>(); }

}  // namespace brackenfold
