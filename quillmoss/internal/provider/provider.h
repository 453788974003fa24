// The framework half of quillmoss: the provider record all its resources
// share, holding the one logged-in Client once Terraform configured it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "freeipa/cancellation.h"
#include "freeipa/client.h"
#include "freeipa/member_claims.h"
#include "freeipa/refused_logins.h"
#include "freeipa/shared_sessions.h"
#include "plugin/framework/model.h"
#include "plugin/framework/provider.h"
#include "plugin/log/level.h"

namespace quillmoss {

inline constexpr const char* kProviderTypeName = "freeipa";
inline constexpr const char* kVersion = "1.0.0";

// The provider configuration as Terraform sent it.
struct Model {
  fw::String Host;
  fw::String Username;
  fw::String Password;
  fw::Bool InsecureSkipVerify;

  static constexpr auto Fields() {
    using F = fw::Field<Model>;
    return std::array{F{"host", &Model::Host}, F{"username", &Model::Username}, F{"password", &Model::Password},
                      F{"insecure", &Model::InsecureSkipVerify}};
  }
};

class Provider;

// A resource constructor, registered at load time; it is handed the one
// provider record of the process.
using ResourceConstructor = std::function<std::unique_ptr<fw::Resource>(Provider&)>;
using DataSourceConstructor = std::function<std::unique_ptr<fw::DataSource>(Provider&)>;

class Provider final : public fw::Provider {
 public:
  // `env` is where the fallbacks are read (the process environment in the
  // program; tests pass their own).
  explicit Provider(plugin::log::EnvLookup env);

  void Metadata(const fw::Context& ctx, fw::ProviderMetadataResponse& resp) override;
  void Schema(const fw::Context& ctx, fw::SchemaResponse& resp) override;
  void Configure(const fw::Context& ctx, const fw::ProviderConfigureRequest& req,
                 fw::ProviderConfigureResponse& resp) override;
  std::vector<fw::ResourceFactory> Resources(const fw::Context& ctx) override;
  std::vector<fw::DataSourceFactory> DataSources(const fw::Context& ctx) override;
  // Cancels the FreeIPA requests running now; later ones go ahead.
  void Stop(const fw::Context& ctx) override;

  // The client of the last successful configuration, or null.
  std::shared_ptr<freeipa::Client> Client() const;
  // The settings the last configuration did not know yet (it made no client).
  std::vector<std::string> SettingsNotKnown() const;
  // The values this configuration's resources claimed
  // (freeipa/value_claims.h): Terraform configures a provider once per
  // process, and a claim lasts that one run.
  std::shared_ptr<freeipa::MemberClaims> Claims() const;

 private:
  friend std::function<std::shared_ptr<Provider>()> NewFactory(std::vector<DataSourceConstructor>,
                                                               std::vector<ResourceConstructor>,
                                                               std::shared_ptr<freeipa::RefusedLogins>,
                                                               std::shared_ptr<freeipa::SharedSessions>);
  std::vector<fw::DataSourceFactory> dataSources;
  std::vector<fw::ResourceFactory> resources;
  plugin::log::EnvLookup env_;
  mutable std::mutex mu_;
  std::shared_ptr<freeipa::Client> client_;
  std::vector<std::string> settings_not_known_;
  // Watched by the transport of every client this provider makes.
  std::shared_ptr<freeipa::Cancellation> cancellation_ = std::make_shared<freeipa::Cancellation>();
  std::shared_ptr<freeipa::MemberClaims> claims_ = std::make_shared<freeipa::MemberClaims>();
  // The process's refused logins, shared with the legacy half.
  std::shared_ptr<freeipa::RefusedLogins> refused_logins_ = std::make_shared<freeipa::RefusedLogins>();
  // The process's logins, shared with the legacy half; none: its own.
  std::shared_ptr<freeipa::SharedSessions> sessions_;
};

// Builds the function that makes the one provider record and fills its
// factory lists from the constructors, in their order; its logins share
// `refused_logins` and `sessions` (the process's).
std::function<std::shared_ptr<Provider>()> NewFactory(
    std::vector<DataSourceConstructor> data_sources, std::vector<ResourceConstructor> resources,
    std::shared_ptr<freeipa::RefusedLogins> refused_logins = std::make_shared<freeipa::RefusedLogins>(),
    std::shared_ptr<freeipa::SharedSessions> sessions = nullptr);

}  // namespace quillmoss
