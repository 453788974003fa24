// freeipa_certificate: a certificate that FreeIPA's CA issues for a
// principal from a signing request; destroying it revokes the certificate.
#include <optional>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/server_answered.h"
#include "freeipa/json.h"
#include "freeipa/member_names.h"
#include "plugin/value/json_codec.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/certificate_key.h"
#include "quillmoss/internal/resources/certificate_search.h"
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

// A key declared compromised must not be certified again: the read keeps
// such a certificate (its serial and its text, as FreeIPA sends it) in the
// private state, and the plan fails while the configured request carries
// its public key, and replaces the certificate otherwise. Kept until a
// create succeeds or a read finds the certificate no longer so revoked.
constexpr const char* kCompromisedKey = "revoked_for_key_compromise";

bool KeyCompromised(const freeipa::Cert& cert) {
  return IsRevoked(cert) && cert.RevocationReason == kKeyCompromise;
}

struct CompromisedCertificate {
  SerialDigits serial;
  PublicKey public_key;
};

std::optional<CompromisedCertificate> CompromisedIn(const fw::PrivateState& private_state) {
  auto json = private_state.GetKey(kCompromisedKey);
  if (!json) return std::nullopt;
  auto list = tf::DecodeJsonImplied(*json);
  if (!list.ok() || list->elements().size() != 2) return std::nullopt;
  auto key = CertificatePublicKey(list->elements()[1].as_string());
  if (!key.ok()) return std::nullopt;
  return CompromisedCertificate{list->elements()[0].as_string(), *key};
}

// Whether the signing request `csr` asks again for the compromised key; one
// that does not read is refused before it is sent.
bool AsksForKey(const std::string& csr, const CompromisedCertificate& revoked) {
  auto key = ReadSigningRequest(csr);
  return key.ok() && key->public_key == revoked.public_key;
}

std::string CompromisedText(const SerialDigits& serial) {
  return "Certificate " + serial +
         " was revoked, reason 1 (keyCompromise), and the configured csr carries its public key: FreeIPA would "
         "certify the compromised key again. Generate a new private key, and set csr to a signing request made "
         "with it.";
}

// What the plan adds: its refusal also stops a destroy, which plans the
// configuration first.
constexpr const char* kDestroyInstead =
    " To destroy the certificate instead, take it out of the configuration, or run terraform destroy "
    "-refresh=false.";

constexpr const char* kUnreadDetail =
    ". A request is sent only once its public key was compared with every certificate revoked for key "
    "compromise.";

// After an import the state holds only the serial. The read keeps the
// certificate's owners (cert_show's owner_user, owner_host, owner_service)
// and the certificate itself in the private state, and a configured
// principal that names one of its owners is adopted with a signing request
// that carries its public key, instead of replacing the certificate. Kept
// while the import mark lasts; the first read after it drops them.
constexpr const char* kOwnersKey = "owners";
constexpr const char* kImportedCertificateKey = "imported_certificate";

std::string TextJson(const std::string& text) {
  tf::Value value = tf::Value::StringVal(text);
  auto json = tf::EncodeJson(value, value.type());
  return json.ok() ? *json : std::string();
}

// Whether the signing request `csr` carries the public key of the
// certificate the read after the import found; false when either does not
// read, since nothing then shows the request to be the certificate's.
bool CarriesImportedKey(const std::string& csr, const fw::PrivateState& private_state) {
  auto json = private_state.GetKey(kImportedCertificateKey);
  if (!json) return false;
  auto text = tf::DecodeJsonImplied(*json);
  if (!text.ok()) return false;
  auto key = CertificatePublicKey(text->as_string());
  auto requested = ReadSigningRequest(csr);
  return key.ok() && requested.ok() && requested->public_key == *key;
}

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

// Whether the plan adopts the configured values rather than replacing: an
// import left the attribute null, the principal names an owner, and the
// request carries the certificate's key. Any other request is replaced: one
// for another key asks for another certificate, and one not known until
// apply may, so it is replaced too.
void ReplacesUnlessAdopted(const fw::PlanModifierRequest& req, fw::PlanModifierResponse& resp) {
  resp.requires_replace = true;
  if (!fw::IsImported(req.private_state) || !req.state_value.is_null()) return;
  fw::String principal, csr;
  resp.diagnostics.append(req.plan.GetAttribute(tf::Path::Root("principal"), &principal));
  resp.diagnostics.append(req.plan.GetAttribute(tf::Path::Root("csr"), &csr));
  auto owners = req.private_state.GetKey(kOwnersKey);
  if (resp.diagnostics.has_error() || !principal.IsKnown() || !csr.IsKnown() || !owners) return;
  if (!CarriesImportedKey(csr.ValueString(), req.private_state)) return;
  auto list = tf::DecodeJsonImplied(*owners);
  if (!list.ok()) return;
  for (const tf::Value& owner : list->elements()) {
    if (NamesOwner(principal.ValueString(), owner.as_string())) resp.requires_replace = false;
  }
}

// A request whose reply was lost and whose certificate is not yet known:
// the serials of the certificates that were valid for its name before it
// went out, so that a later read can tell the one it made from those. Kept
// until a read tells it apart or finds that none was made, or the resource
// is created anew.
constexpr const char* kValidBeforeKey = "valid_before_request";

std::string SerialsJson(const std::vector<SerialDigits>& serials) {
  tf::Value list = tf::Value::StringList(serials);
  auto json = tf::EncodeJson(list, list.type());
  return json.ok() ? *json : std::string();
}

std::optional<std::vector<SerialDigits>> SerialsFromJson(const std::optional<std::string>& json) {
  if (!json) return std::nullopt;
  auto list = tf::DecodeJsonImplied(*json);
  if (!list.ok()) return std::nullopt;
  std::vector<SerialDigits> out;
  for (const tf::Value& serial : list->elements()) out.push_back(serial.as_string());
  return out;
}

std::string Listed(const std::vector<SerialDigits>& serials) {
  std::string out;
  for (const auto& serial : serials) out += (out.empty() ? "" : ", ") + serial;
  return out;
}

constexpr const char* kReplaces =
    "If the value changes, Terraform will destroy and recreate the resource, except after an import when the "
    "principal names the certificate's owner and the csr carries its public key.";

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

  // A request the plan would send must read, so that its key can be
  // compared with the compromised ones. A certificate revoked for key
  // compromise is replaced by one for a new key; a plan that would ask for
  // the compromised key fails.
  void ModifyPlan(const fw::Context&, const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) override {
    if (req.plan.IsNull()) return;
    CertificateModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    if (plan.CSR.IsKnown() && SendsRequest(req.state, plan, resp.diagnostics)) {
      auto key = ReadSigningRequest(plan.CSR.ValueString());
      if (!key.ok()) {
        resp.diagnostics.add_attribute_error(tf::Path::Root("csr"), "Signing request not readable",
                                             key.status().ToString() + kUnreadDetail);
        return;
      }
    }
    auto revoked = CompromisedIn(req.private_state);
    if (!revoked) return;
    if (plan.CSR.IsKnown() && AsksForKey(plan.CSR.ValueString(), *revoked)) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("csr"), "Certificate key compromised",
                                           CompromisedText(revoked->serial) + kDestroyInstead);
      return;
    }
    if (req.state.IsNull()) return;
    plan.SerialNumber = fw::Number::Unknown();
    resp.diagnostics.append(resp.plan.Set(plan));
    resp.requires_replace.push_back(tf::Path::Root("serial_number"));
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    CertificateModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;
    resp.diagnostics.append(resp.private_state.SetKey(kCompromisedKey, ""));
    // Never sent unsearched: a request known only now may not read.
    auto key = ReadSigningRequest(plan.CSR.ValueString());
    if (!key.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", key.status());
    // Asked of the CA at every create: a replacement's create sees nothing
    // of the certificate it replaces, and the plan may not have known the
    // request.
    const CertificateSearch ca(ctx, provider);
    auto compromised = ca.CompromisedSerial(key->public_key);
    if (!compromised.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", compromised.status());
    if (*compromised) {
      return AddFailure(resp.diagnostics, "Failed to create Certificate",
                        freeipa::Status::FromText(CompromisedText(**compromised)));
    }

    // What was valid for the request's name before it goes out, so that the
    // certificate it makes can be told from those if its reply is lost.
    auto before = ca.ValidSerials(key->common_name);

    freeipa::CertRequestArgs args{.Csr = plan.CSR.ValueString(), .Principal = plan.Principal.ValueString()};
    freeipa::CertRequestOptionalArgs opt{.All = true, .Raw = true};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.CertRequest(&args, &opt); });
    if (!res.ok()) {
      AddFailure(resp.diagnostics, "Failed to create Certificate", res.status());
      if (freeipa::MayHaveRun(res.status())) KeepLostRequest(ca, *key, before, plan, resp);
      return;
    }
    auto serial = IssuedSerial(res->Result);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", serial.status());
    plan.SerialNumber = SerialValue(*serial);
    resp.diagnostics.append(resp.private_state.SetKey(kValidBeforeKey, ""));
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    CertificateModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    const CertificateSearch ca(ctx, provider);
    if (state.SerialNumber.IsNull() && req.private_state.GetKey(kValidBeforeKey)) {
      return ReadLostRequest(ca, req, state, resp);
    }
    auto serial = StoredSerial(state.SerialNumber);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to read Certificate", serial.status());
    auto shown = ca.Show(*serial);
    if (!shown.ok()) {
      if (ca.Gone(*serial, shown.status())) return resp.state.RemoveResource();
      AddFailure(resp.diagnostics, "Failed to read Certificate", shown.status());
      return;
    }
    // Revoked for good (by hand, or as superseded when FreeIPA took it off
    // its owner), the certificate is of no more use: the plan requests a
    // new one, unless its key was declared compromised. One on hold stays,
    // since it may be made valid again.
    if (KeyCompromised(shown->Result) && KeepCompromised(*serial, shown->Result, resp)) return;
    resp.diagnostics.append(resp.private_state.SetKey(kCompromisedKey, ""));
    if (RevokedForGood(shown->Result)) {
      resp.diagnostics.add_warning("Certificate revoked",
                                   "Certificate " + *serial + " was revoked, " + RevocationText(shown->Result) +
                                       "; it is removed from the state, and a new one will be requested.");
      return resp.state.RemoveResource();
    }
    if (OnHold(shown->Result)) {
      resp.diagnostics.add_warning("Certificate on hold",
                                   "Certificate " + *serial + " is revoked, " + RevocationText(shown->Result) +
                                       ", and does not work until cert_remove_hold makes it valid again. The "
                                       "state keeps it; destroying it revokes it for good.");
    }
    const bool imported = fw::IsImported(req.private_state);
    const bool readable = shown->Result.Certificate && shown->Result.Certificate->kind() == freeipa::Json::Kind::kString;
    resp.diagnostics.append(resp.private_state.SetKey(kOwnersKey, imported ? OwnersJson(shown->Result) : ""));
    resp.diagnostics.append(resp.private_state.SetKey(
        kImportedCertificateKey, imported && readable ? TextJson(shown->Result.Certificate->as_string()) : ""));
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

    // A lost request's certificate that the reads could not tell apart.
    if (state.SerialNumber.IsNull() && req.private_state.GetKey(kValidBeforeKey)) {
      resp.diagnostics.add_warning("Certificate not revoked",
                                   "The reply to this certificate's request was lost, and the certificate it made "
                                   "was never told apart from others for " + state.Principal.ValueString() +
                                       ": nothing was revoked. Find it with cert_find and revoke it by hand.");
      return;
    }
    auto serial = StoredSerial(state.SerialNumber);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to delete certificate", serial.status());
    // Revoked outside Terraform (by hand, or by FreeIPA when it deleted the
    // owner): the CA would refuse a second revocation, and there is nothing
    // left to undo.
    const CertificateSearch ca(ctx, provider);
    auto before = ca.Show(*serial);
    if (!before.ok()) {
      if (ca.Gone(*serial, before.status())) return;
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
      auto after = ca.Show(*serial);
      if (after.ok() ? RevokedForGood(after->Result) : ca.Gone(*serial, after.status())) return;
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
    auto shown = CertificateSearch(ctx, provider).Show(*serial);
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
  // Whether applying `plan` over `state` may send cert_request: a create, or
  // a replacement, which every change of principal or csr is unless adopted
  // after an import, and an adoption needs a request that reads.
  static bool SendsRequest(const fw::Data& state, const CertificateModel& plan, tf::Diagnostics& diags) {
    if (state.IsNull()) return true;
    CertificateModel prior;
    if (!Load(state, &prior, diags)) return false;
    return prior.CSR != plan.CSR || prior.Principal != plan.Principal;
  }

  // The read of a certificate revoked for key compromise: kept, with what
  // the plan needs to refuse its key; false when its key does not read, and
  // it is then taken for gone like any other revoked certificate.
  static bool KeepCompromised(const SerialDigits& serial, const freeipa::Cert& cert, fw::ReadResponse& resp) {
    if (!cert.Certificate || cert.Certificate->kind() != freeipa::Json::Kind::kString) return false;
    const std::string& text = cert.Certificate->as_string();
    if (!CertificatePublicKey(text).ok()) return false;
    tf::Value kept = tf::Value::StringList({serial, text});
    auto json = tf::EncodeJson(kept, kept.type());
    if (!json.ok()) return false;
    resp.diagnostics.append(resp.private_state.SetKey(kCompromisedKey, *json));
    resp.diagnostics.add_warning("Certificate revoked",
                                 "Certificate " + serial + " was revoked, " + RevocationText(cert) +
                                     ": its key must not be certified again. The state keeps it until a "
                                     "certificate for a new key replaces it.");
    return true;
  }

  // A request FreeIPA may have run without its reply arriving may have made
  // a certificate that no state holds. The plan goes back with the error, so
  // Terraform keeps it tainted and the next apply revokes what was made,
  // with the certificate's serial when exactly one was made, and with what
  // was valid before the request in the private state, so that the next
  // read can look again.
  static void KeepLostRequest(const CertificateSearch& ca, const RequestedKey& key,
                              const freeipa::Result<std::vector<SerialDigits>>& before, CertificateModel plan,
                              fw::CreateResponse& resp) {
    const std::string lost = "The reply to the certificate request for " + plan.Principal.ValueString() +
                             " was lost, and FreeIPA may have issued the certificate: ";
    if (!before.ok()) {
      resp.diagnostics.add_warning("Certificate not identified",
                                   lost + "it cannot be looked for, since " + before.status().ToString() +
                                       ". The state does not hold it; find it with cert_find and revoke it by hand.");
      return;
    }
    plan.SerialNumber = fw::Number::Null();
    auto made = ca.Requested(key, *before);
    const bool told_apart = made.ok() && made->size() == 1;
    resp.diagnostics.append(resp.private_state.SetKey(kValidBeforeKey, told_apart ? "" : SerialsJson(*before)));
    if (told_apart) {
      plan.SerialNumber = SerialValue(made->front());
    } else if (!made.ok()) {
      resp.diagnostics.add_warning("Certificate not identified",
                                   lost + "looking for it failed (" + made.status().ToString() +
                                       "); the next refresh looks again.");
    } else if (made->size() > 1) {
      resp.diagnostics.add_warning("Certificate not identified", lost + AmbiguousText(*made));
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  // The read after a lost request's reply: the certificate it made, if one
  // can be told apart; gone when it made none.
  static void ReadLostRequest(const CertificateSearch& ca, const fw::ReadRequest& req, CertificateModel state,
                              fw::ReadResponse& resp) {
    auto before = SerialsFromJson(req.private_state.GetKey(kValidBeforeKey));
    auto key = ReadSigningRequest(state.CSR.ValueString());
    if (!before || !key.ok()) {
      return AddFailure(resp.diagnostics, "Failed to read Certificate",
                        key.ok() ? freeipa::Status::FromText("the private state's serials do not read")
                                 : key.status());
    }
    auto made = ca.Requested(*key, *before);
    if (!made.ok()) return AddFailure(resp.diagnostics, "Failed to read Certificate", made.status());
    if (made->empty()) {
      resp.diagnostics.append(resp.private_state.SetKey(kValidBeforeKey, ""));
      return resp.state.RemoveResource();
    }
    if (made->size() > 1) {
      resp.diagnostics.add_warning("Certificate not identified",
                                   "The reply to the certificate request for " + state.Principal.ValueString() +
                                       " was lost: " + AmbiguousText(*made));
      return;
    }
    state.SerialNumber = SerialValue(made->front());
    resp.diagnostics.append(resp.private_state.SetKey(kValidBeforeKey, ""));
    resp.diagnostics.append(resp.state.Set(state));
  }

  static std::string AmbiguousText(const std::vector<SerialDigits>& made) {
    return "certificates " + Listed(made) +
           " were issued since for the same name and key, and which one the request made cannot be told. The "
           "state keeps none of them; revoke the one no one uses by hand.";
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewCertificate(Provider& provider) { return std::make_unique<Certificate>(provider); }

}  // namespace quillmoss
