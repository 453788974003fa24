// freeipa_service: one service principal; the two flags only shape its
// creation.
#include "freeipa/add_if_absent.h"
#include "freeipa/client.h"
#include "plugin/framework/plan_modifiers.h"
#include "quillmoss/internal/resources/command_call.h"
#include "quillmoss/internal/resources/resource_base.h"
#include "quillmoss/internal/resources/resources.h"

namespace quillmoss {

namespace {

// Only KrbHostname matters after creation; Create alone sends the two flags, and from then on they
// are just stored.
struct ServiceModel {
  fw::String KrbHostname;
  fw::Bool Force;
  fw::Bool SkipHostCheck;

  // The names must match the attributes in Schema, since plans and states are read and written
  // through this table.
  static constexpr auto Fields() {
    using F = fw::Field<ServiceModel>;
    return std::array{F{"krb_hostname", &ServiceModel::KrbHostname}, F{"force", &ServiceModel::Force},
                      F{"skip_host_check", &ServiceModel::SkipHostCheck}};
  }
};

// Create and Update store the plan as it stands, and Read checks only that the service still
// exists, so other changes made on the server do not show up in a plan.
class Service final : public ProviderResource {
 public:
  using ProviderResource::ProviderResource;

  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_service";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    // Only krb_hostname forces a replacement. The flags carry no modifier, so changing one arrives
    // in Update.
    resp.schema.attributes = {
        fw::Attribute::String("krb_hostname")
            .Required()
            .Description("Principal name Service principal. Format: <service_type>/<hostname>")
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::Bool("force").Optional().Description("Force force principal name even if host not in DNS"),
        fw::Attribute::Bool("skip_host_check")
            .Optional()
            .Description(
                "Skip host check force service to be created even when host object does not exist to manage it"),
    };
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    ServiceModel plan;
    if (!Load(req.plan, &plan, resp.diagnostics)) return;

    freeipa::ServiceAddArgs args{.Krbcanonicalname = plan.KrbHostname.ValueString()};
    // A flag left out of the configuration stays out of the request, while an explicit false is
    // sent as false.
    freeipa::ServiceAddOptionalArgs opt{
        .Force = IfSet(plan.Force),
        .SkipHostCheck = IfSet(plan.SkipHostCheck),
        .All = true,
    };
    freeipa::ServiceShowArgs show_args{.Krbcanonicalname = args.Krbcanonicalname};
    freeipa::ServiceShowOptionalArgs show_opt{.NoMembers = true};
    // The show goes with the add so that the add runs only for a principal found absent.
    // KeepIfMayHaveRun below depends on this: the plan it keeps is tainted and later deleted,
    // which must not hit a service that was there before.
    auto res = CallCommand(ctx, provider, &args, &opt, [&](const freeipa::Client& c) {
      return freeipa::AddIfAbsent(
          {"service", args.Krbcanonicalname}, [&] { return c.ServiceShow(&show_args, &show_opt); },
          [&] { return c.ServiceAdd(&args, &opt); });
    });
    if (!res.ok()) {
      AddFailure(resp.diagnostics, "Failed to create Service", res.status());
      return KeepIfMayHaveRun(res.status(), plan, resp);
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    ServiceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::ServiceShowArgs args{.Krbcanonicalname = state.KrbHostname.ValueString()};
    freeipa::ServiceShowOptionalArgs opt{.All = true};
    auto res = CallCommand(ctx, provider, &args, &opt,
                           [&](const freeipa::Client& c) { return c.ServiceShow(&args, &opt); });
    if (!res.ok()) {
      // A service that is gone is no error: dropping it from the state lets the next plan create
      // it again. Another failure does not prove that it is gone, so it is reported and the state
      // is left alone.
      if (HasErrorCode(res.status(), kNotFoundCode)) return resp.state.RemoveResource();
      AddFailure(resp.diagnostics, "Failed to read Service", res.status());
    }
    // Nothing is refreshed: the state stays as it was.
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    ServiceModel plan, state;
    if (!Load(req.plan, &plan, resp.diagnostics) || !Load(req.state, &state, resp.diagnostics)) return;

    // A new krb_hostname normally replaces the service through its plan modifier, so an update
    // usually brings flag changes only: force going from false to true sends no command and is
    // just written to the state below.
    if (plan.KrbHostname == state.KrbHostname) {
      // The flags belong to the creation alone: nothing to send.
      ctx.log().Debug("Updated service has no effective difference",
                      {{"krb_hostname", plan.KrbHostname.ValueString()}});
    } else {
      freeipa::ServiceModArgs args{.Krbcanonicalname = plan.KrbHostname.ValueString()};
      freeipa::ServiceModOptionalArgs opt{.All = true};
      auto res = CallCommand(ctx, provider, &args, &opt,
                             [&](const freeipa::Client& c) { return c.ServiceMod(&args, &opt); });
      if (!res.ok()) return AddFailure(resp.diagnostics, "Failed to update service", res.status());
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    ServiceModel state;
    if (!Load(req.state, &state, resp.diagnostics)) return;

    freeipa::ServiceDelArgs args{.Krbcanonicalname = {state.KrbHostname.ValueString()}};
    auto res = CallCommand(ctx, provider, &args,
                           static_cast<const freeipa::ServiceDelOptionalArgs*>(nullptr),
                           [&](const freeipa::Client& c) { return c.ServiceDel(&args, nullptr); });
    // A service already gone is the result a delete wants, so "not found" passes without a
    // diagnostic.
    if (!res.ok() && !HasErrorCode(res.status(), kNotFoundCode)) {
      AddFailure(resp.diagnostics, "Failed to delete service", res.status());
    }
  }

  // Only krb_hostname comes from the identifier, and the Read that follows fills in nothing, so
  // both flags stay null. A configuration with force = true then plans an in-place update that
  // merely records the flag.
  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    if (!ImportIdGiven(req, "the service's principal, such as \"HTTP/www.example.test\"", resp.diagnostics)) return;
    fw::ImportStatePassthroughID(tf::Path::Root("krb_hostname"), req, resp);
  }
};

}  // namespace

// The resource holds a reference and no ownership, so `provider` must outlive it.
std::unique_ptr<fw::Resource> NewService(Provider& provider) { return std::make_unique<Service>(provider); }

}  // namespace quillmoss
