// freeipa_certificate: a certificate that FreeIPA's CA issues for a
// principal from a signing request; destroying it revokes the certificate.
#include <cmath>
#include <string>

#include "freeipa/client.h"
#include "freeipa/json.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/internal/utils/parse_int.h"

namespace quillmoss {

namespace {

struct CertificateModel {
  fw::String Principal;
  fw::String CSR;
  fw::Int64 SerialNumber;

  static constexpr auto Fields() {
    using F = fw::Field<CertificateModel>;
    return std::array{F{"principal", &CertificateModel::Principal}, F{"csr", &CertificateModel::CSR},
                      F{"serial_number", &CertificateModel::SerialNumber}};
  }
};

// The issued certificate's serial number from cert_request's result, which
// FreeIPA sends as decimal text (a bare number is taken too). A serial that
// a 64-bit integer cannot hold is refused rather than rounded.
freeipa::Result<int64_t> IssuedSerial(const freeipa::Json& result) {
  if (result.kind() != freeipa::Json::Kind::kObject) {
    return freeipa::Status::FromText("the certificate request's result is not an object");
  }
  const auto& object = result.as_object();
  auto it = object.find("serial_number");
  if (it == object.end() || it->second.is_null()) {
    return freeipa::Status::FromText("the certificate request's result holds no serial_number");
  }
  const freeipa::Json& serial = it->second;
  switch (serial.kind()) {
    case freeipa::Json::Kind::kString:
      return utils::ParseInt64(serial.as_string());
    case freeipa::Json::Kind::kNumber: {
      if (!serial.integer_digits().empty()) return utils::ParseInt64(serial.integer_digits());
      const double n = serial.as_number();
      if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0) return static_cast<int64_t>(n);
      break;
    }
    default:
      break;
  }
  auto text = serial.Dump();
  return freeipa::Status::FromText("serial_number " + (text.ok() ? *text : serial.Format()) +
                                   " is not a whole number");
}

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
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("csr").Required().PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::Int64("serial_number").Computed(),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    CertificateModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::CertRequestArgs args{.Csr = plan.CSR.ValueString(), .Principal = plan.Principal.ValueString()};
    freeipa::CertRequestOptionalArgs opt{.All = true, .Raw = true};
    auto res = CallCommand(ctx, provider, freeipa::gen::kCmdCertRequest, &args, &opt,
                           [&](const freeipa::Client& c) { return c.CertRequest(&args, &opt); });
    if (!res.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", res.status());
    auto serial = IssuedSerial(res->Result);
    if (!serial.ok()) return AddFailure(resp.diagnostics, "Failed to create Certificate", serial.status());
    plan.SerialNumber = fw::Int64::Known(*serial);
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    CertificateModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::CertShowArgs args{.SerialNumber = std::to_string(state.SerialNumber.ValueInt64())};
    freeipa::CertShowOptionalArgs opt{.All = true, .Raw = true};
    auto res = CallCommand(ctx, provider, freeipa::gen::kCmdCertShow, &args, &opt,
                           [&](const freeipa::Client& c) { return c.CertShow(&args, &opt); });
    if (!res.ok()) {
      if (HasErrorCode(res.status(), kNotFoundCode)) return resp.state.RemoveResource();
      AddFailure(resp.diagnostics, "Failed to read Certificate", res.status());
    }
    // A revoked certificate stays: its status is not examined.
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    CertificateModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;

    if (plan.Principal == state.Principal && plan.CSR == state.CSR) {
      ctx.log().Debug("Updated certificate has no effective difference",
                      {{"principal", plan.Principal.ValueString()}, {"csr", plan.CSR.ValueString()}});
      return;
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    CertificateModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    // No reason and no CA: FreeIPA revokes with its defaults.
    freeipa::CertRevokeArgs args{.SerialNumber = std::to_string(state.SerialNumber.ValueInt64())};
    auto res = CallCommand(ctx, provider, freeipa::gen::kCmdCertRevoke, &args,
                           static_cast<const freeipa::CertRevokeOptionalArgs*>(nullptr),
                           [&](const freeipa::Client& c) { return c.CertRevoke(&args, nullptr); });
    if (!res.ok() && !HasErrorCode(res.status(), kNotFoundCode)) {
      AddFailure(resp.diagnostics, "Failed to delete certificate", res.status());
    }
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    auto serial = utils::ParseInt64(req.id);
    if (!serial.ok()) {
      resp.diagnostics.add_error("Failed to import state", serial.status().ToString());
      return;
    }
    CertificateModel state{.SerialNumber = fw::Int64::Known(*serial)};
    resp.diagnostics.append(resp.state.Set(state));
  }
};

}  // namespace

std::unique_ptr<fw::Resource> NewCertificate(Provider& provider) { return std::make_unique<Certificate>(provider); }

}  // namespace quillmoss
