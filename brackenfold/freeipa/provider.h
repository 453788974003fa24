// The FreeIPA provider: its configuration block, the one logged-in Client it
// hands to every resource and data source, and its lists of types.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "freeipa/cancellation.h"
#include "freeipa/client.h"
#include "freeipa/member_claims.h"
#include "plugin/framework/provider.h"
#include "plugin/log/level.h"

namespace brackenfold {

inline constexpr const char* kProviderAddress = "registry.terraform.io/orlenbay/freeipa";
inline constexpr const char* kVersion = "5.0.0";

// The provider configuration as Terraform sent it.
struct freeipaProviderModel {
  fw::String Host;
  fw::String Username;
  fw::String Password;
  fw::Bool InsecureSkipVerify;
  fw::String CaCertificate;

  static constexpr auto Fields() {
    using F = fw::Field<freeipaProviderModel>;
    return std::array{F{"host", &freeipaProviderModel::Host},
                      F{"username", &freeipaProviderModel::Username},
                      F{"password", &freeipaProviderModel::Password},
                      F{"insecure", &freeipaProviderModel::InsecureSkipVerify},
                      F{"ca_certificate", &freeipaProviderModel::CaCertificate}};
  }
};

class freeipaProvider final : public fw::Provider {
 public:
  // `env` is where the fallbacks are read (the process environment in the
  // program; tests pass their own).
  freeipaProvider(std::string version, plugin::log::EnvLookup env);

  void Metadata(const fw::Context& ctx, fw::ProviderMetadataResponse& resp) override;
  void Schema(const fw::Context& ctx, fw::SchemaResponse& resp) override;
  void Configure(const fw::Context& ctx, const fw::ProviderConfigureRequest& req,
                 fw::ProviderConfigureResponse& resp) override;
  std::vector<fw::ResourceFactory> Resources(const fw::Context& ctx) override;
  std::vector<fw::DataSourceFactory> DataSources(const fw::Context& ctx) override;
  // Cancels the FreeIPA requests running now; later ones go ahead.
  void Stop(const fw::Context& ctx) override;

  // A logged-in client for the filled configuration.
  freeipa::Result<std::shared_ptr<freeipa::Client>> NewFreeIPAClient(const fw::Context& ctx,
                                                                     const freeipaProviderModel& model) const;

 private:
  std::string version;
  plugin::log::EnvLookup env_;
  // Watched by the transport of every client this provider makes.
  std::shared_ptr<freeipa::Cancellation> cancellation_ = std::make_shared<freeipa::Cancellation>();
  // Shared by the membership resources of this process.
  std::shared_ptr<freeipa::MemberClaims> claims_ = std::make_shared<freeipa::MemberClaims>();
};

// The provider factory: every call makes a new provider with `version`,
// reading the process environment.
std::function<std::shared_ptr<fw::Provider>()> New(std::string version);

// The variable as a boolean in Go's forms ("1", "t", "TRUE", "false", ...);
// unset, empty or anything else gives `fallback`.
bool getEnvAsBool(const plugin::log::EnvLookup& env, const std::string& name, bool fallback);

}  // namespace brackenfold
