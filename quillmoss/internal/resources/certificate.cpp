// freeipa_certificate: a certificate that FreeIPA's CA issues for a
// principal from a signing request; destroying it revokes the certificate.
#include <string>

#include "freeipa/client.h"
#include "freeipa/json.h"
#include "freeipa/member_names.h"
#include "plugin/value/json_codec.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/certificate_serial.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/resources.h"

namespace quillmoss {

namespace {

struct CertificateModel {
  fw::String Principal;
  fw::String CSR;
  fw::Number SerialNumber;

  static constexpr auto Fields() {
    using F = fw::Field<CertificateModel>;
    return std::array{F{"principal", &CertificateModel::Principal}, F{"csr", &CertificateModel::CSR},
                      F{"serial_number", &CertificateModel::SerialNumber}};
  }
};

// The model holds the serial exactly; these turn it into the digits sent.
fw::Number SerialValue(const SerialDigits& digits) { return fw::Number::Known(*tf::Number::Parse(digits)); }

freeipa::Result<SerialDigits> StoredSerial(const fw::Number& serial) {
  if (!serial.IsKnown()) return freeipa::Status::FromText("the state holds no serial_number");
  return SerialFromNumber(serial.ValueNumber());
}

// FreeIPA's code for whatever its CA refuses, a second revocation included.
constexpr int64_t kCertificateOperationCode = 4301;

// The CA gives a revoked certificate's reason; FreeIPA adds "revoked" to
// formatted replies.
bool IsRevoked(const freeipa::Cert& cert) {
  return cert.RevocationReason.has_value() || cert.Revoked.value_or(false);
}

// A certificate on hold is revoked only until cert_remove_hold; any other
// reason revokes it for good, and nothing makes it valid again.
constexpr int64_t kCertificateHold = 6;

bool OnHold(const freeipa::Cert& cert) { return IsRevoked(cert) && cert.RevocationReason == kCertificateHold; }
bool RevokedForGood(const freeipa::Cert& cert) { return IsRevoked(cert) && !OnHold(cert); }

// "reason 4 (superseded)", with the names FreeIPA's help gives the codes.
std::string RevocationText(const freeipa::Cert& cert) {
  static constexpr const char* kNames[] = {
      "unspecified",     "keyCompromise", "cACompromise",  "affiliationChanged", "superseded",  "cessationOfOperation",
      "certificateHold", "",              "removeFromCRL", "privilegeWithdrawn", "aACompromise"};
  if (!cert.RevocationReason) return "no reason given";
  const int64_t code = *cert.RevocationReason;
  std::string text = "reason " + std::to_string(code);
  if (code >= 0 && code < static_cast<int64_t>(std::size(kNames)) && *kNames[code]) {
    text += std::string(" (") + kNames[code] + ")";
  }
  return text;
}

// After an import the state holds only the serial. The read keeps the
// certificate's owners (cert_show's owner_user, owner_host, owner_service)
// in the private state, and a configured principal that names one of them
// is adopted with its signing request instead of replacing the certificate.
constexpr const char* kOwnersKey = "owners";

std::string OwnersJson(const freeipa::Cert& cert) {
  std::vector<std::string> owners;
  for (const auto* list : {&cert.OwnerUser, &cert.OwnerService}) {
    if (*list) for (const std::string& name : (**list).ToVector()) owners.push_back(name);
  }
  if (cert.OwnerHost) {
    for (const std::string& fqdn : (*cert.OwnerHost).ToVector()) owners.push_back("host/" + fqdn);
  }
  tf::Value list = tf::Value::StringList(owners);
  auto json = tf::EncodeJson(list, list.type());
  return json.ok() ? *json : std::string();
}

// A principal names an owner when they are equal without regard to case,
// the realm left out on either side.
bool NamesOwner(std::string_view principal, std::string_view owner) {
  auto without_realm = [](std::string_view p) { return p.substr(0, p.rfind('@')); };
  return freeipa::SameIgnoringCase(without_realm(principal), without_realm(owner));
}

// Whether the plan adopts the configured value rather than replacing: an
// import left the attribute null and the principal names an owner.
void ReplacesUnlessAdopted(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  resp.requires_replace = true;
  if (!fw::IsImported(req.private_state) || !req.state_value.is_null()) return;
  fw::String principal;
  resp.diagnostics.append(req.plan.GetAttribute(tf::Path::Root("principal"), &principal));
  auto owners = req.private_state.GetKey(kOwnersKey);
  if (resp.diagnostics.has_error() || !principal.IsKnown() || !owners) return;
  auto list = tf::DecodeJsonImplied(*owners);
  if (!list.ok()) return;
  for (const tf::Value& owner : list->elements()) {
    if (NamesOwner(principal.ValueString(), owner.as_string())) resp.requires_replace = false;
  }
}

constexpr const char* kReplaces =
    "If the value changes, Terraform will destroy and recreate the resource, except after an import when the "
    "principal names the certificate's owner.";

class Certificate final : public ProviderResource {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_certificate";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.attributes = {
        fw::Attribute::String("principal")
            .Required()
            .Description("The principal for this certificate, e.g. HTTP/www.example.test")
            .PlanModifiers({fw::RequiresReplaceIf(ReplacesUnlessAdopted, kReplaces, kReplaces)}),
        fw::Attribute::String("csr").Required().PlanModifiers(
            {fw::RequiresReplaceIf(ReplacesUnlessAdopted, kReplaces, kReplaces)}),
        // An in-place update (an import's adoption) keeps the certificate.
        fw::Attribute::Number("serial_number").Computed().PlanModifiers({fw::UseStateForUnknown()}),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    CertificateModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::CertRequestArgs args{.Csr = plan.CSR.ValueString(), .Principal = plan.Principal.ValueString()};
    freeipa::CertRequestOptionalArgs opt{.All = true, .Raw = true};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.CertRequest(&args, &opt); });
    if (!res.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", res.status());
    auto serial = IssuedSerial(res->Result);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", serial.status());
    plan.SerialNumber = SerialValue(*serial);
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    CertificateModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    auto serial = StoredSerial(state.SerialNumber);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to read Certificate", serial.status());
    auto shown = Show(ctx, *serial);
    if (!shown.ok()) {
      if (Gone(ctx, *serial, shown.status())) return resp.state.RemoveResource();
      AddFailure(resp.diagnostics, "Failed to read Certificate", shown.status());
      return;
    }
    // Revoked for good (by hand, or as superseded when FreeIPA took it off
    // its owner), the certificate is of no more use: the plan requests a
    // new one. One on hold stays, since it may be made valid again.
    if (RevokedForGood(shown->Result)) {
      resp.diagnostics.add_warning("Certificate revoked",
                                   "Certificate " + *serial + " was revoked, " + RevocationText(shown->Result) +
                                       "; it is removed from the state, and a new one will be requested.");
      return resp.state.RemoveResource();
    }
    if (fw::IsImported(req.private_state)) {
      resp.diagnostics.append(resp.private_state.SetKey(kOwnersKey, OwnersJson(shown->Result)));
    }
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    CertificateModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;

    if (plan.Principal == state.Principal && plan.CSR == state.CSR) {
      ctx.log().Debug("Updated certificate has no effective difference",
                      {{"principal", plan.Principal.ValueString()}, {"csr", plan.CSR.ValueString()}});
      return;
    }
    plan.SerialNumber = state.SerialNumber;
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    CertificateModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    auto serial = StoredSerial(state.SerialNumber);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to delete certificate", serial.status());
    // Revoked outside Terraform (by hand, or by FreeIPA when it deleted the
    // owner): the CA would refuse a second revocation, and there is nothing
    // left to undo.
    auto before = Show(ctx, *serial);
    if (!before.ok()) {
      if (Gone(ctx, *serial, before.status())) return;
      return AddFailure(resp.diagnostics, "Failed to delete certificate", before.status());
    }
    if (RevokedForGood(before->Result)) return;
    // No reason and no CA: FreeIPA revokes with its defaults, which also
    // revokes a certificate on hold for good.
    freeipa::CertRevokeArgs args{.SerialNumber = *serial};
    auto res = CallCommand(ctx, provider, &args,
                           static_cast<const freeipa::CertRevokeOptionalArgs*>(nullptr),
                           [&](const freeipa::Client& c) { return c.CertRevoke(&args, nullptr); });
    if (res.ok() || HasErrorCode(res.status(), kNotFoundCode)) return;
    // The CA's refusal carries only the code of every certificate operation;
    // a certificate revoked since the show above is what was asked for.
    if (HasErrorCode(res.status(), kCertificateOperationCode)) {
      auto after = Show(ctx, *serial);
      if (after.ok() ? RevokedForGood(after->Result) : Gone(ctx, *serial, after.status())) return;
    }
    AddFailure(resp.diagnostics, "Failed to delete certificate", res.status());
  }

  void ImportState(const fw::Context& ctx, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    auto serial = SerialFromText(req.id);
    if (!serial.ok()) {
      resp.diagnostics.add_error("Failed to import state", serial.status().ToString());
      return;
    }
    // A failed show is left to the read that follows the import, which tells
    // a certificate that is gone from a failure.
    auto shown = Show(ctx, *serial);
    if (shown.ok() && RevokedForGood(shown->Result)) {
      resp.diagnostics.add_error("Failed to import state", "certificate " + *serial + " was revoked, " +
                                                               RevocationText(shown->Result) +
                                                               ", and cannot be made valid again");
      return;
    }
    CertificateModel state{.SerialNumber = SerialValue(*serial)};
    resp.diagnostics.append(resp.state.Set(state));
  }

 private:
  // Whether a failed show means the certificate is gone: FreeIPA's NotFound
  // (another CA issued it), or the CA's refusal, which carries only the
  // code of every certificate operation, for a serial its CA finds nothing
  // under. Any other answer, or a failed search, is no proof.
  bool Gone(const fw::Context& ctx, const SerialDigits& serial, const freeipa::Status& shown) const {
    if (HasErrorCode(shown, kNotFoundCode)) return true;
    if (!HasErrorCode(shown, kCertificateOperationCode)) return false;
    freeipa::CertFindArgs args;
    freeipa::CertFindOptionalArgs opt{.MinSerialNumber = serial, .MaxSerialNumber = serial};
    auto found = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.CertFind("", &args, &opt); });
    return found.ok() && found->Count == 0 && found->Result.empty();
  }

  // Formatted, not raw: FreeIPA's raw reply is the CA's record alone, without
  // the subject, issuer and validity a certificate record holds.
  freeipa::Result<freeipa::CertShowResult> Show(const fw::Context& ctx, const SerialDigits& serial) const {
    freeipa::CertShowArgs args{.SerialNumber = serial};
    freeipa::CertShowOptionalArgs opt{.All = true};
    return CallCommand(ctx, provider, &args, &opt, [&](const freeipa::Client& c) { return c.CertShow(&args, &opt); });
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewCertificate(Provider& provider) { return std::make_unique<Certificate>(provider); }

}  // namespace quillmoss
