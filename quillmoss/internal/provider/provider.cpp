// The framework half's provider: its schema, its configuration (with the
// environment's fallbacks) and the one Client every resource uses.
#include "quillmoss/internal/provider/provider.h"

#include <utility>
#include <variant>

#include "freeipa/idle_timeout.h"
#include "freeipa/transport.h"
#include "plugin/framework/schema.h"
#include "plugin/strconv/parse_bool.h"
#include "quillmoss/settings.h"

namespace quillmoss {

namespace {

// An unset variable and an empty one both give "", so callers cannot tell them apart.
std::string EnvText(const plugin::log::EnvLookup& env, const std::string& name) {
  auto v = env(name);
  return v ? *v : "";
}

// Go's boolean words; anything else, unset included, is false.
bool EnvBool(const plugin::log::EnvLookup& env, const std::string& name) {
  return plugin::strconv::ParseBool(EnvText(env, name)).value_or(false);
}

// A configured value wins, even when empty; an unknown one reads as empty.
std::string ConfiguredOr(const fw::String& value, const plugin::log::EnvLookup& env, const std::string& name) {
  return value.IsNull() ? EnvText(env, name) : value.ValueString();
}

// A setting that must not be empty, with the error to report on its attribute when it is.
struct MissingSetting {
  const char* attribute;
  const char* summary;
  const char* detail;
};

}  // namespace

Provider::Provider(plugin::log::EnvLookup env) : env_(std::move(env)) {}

void Provider::Metadata(const fw::Context&, fw::ProviderMetadataResponse& resp) {
  resp.type_name = kProviderTypeName;
  resp.version = kVersion;
}

// Every attribute is optional, even the ones a connection needs, because the environment may
// supply them. Configure checks for them once both sources have been read.
void Provider::Schema(const fw::Context&, fw::SchemaResponse& resp) {
  for (const Setting& setting : kSettings) {
    fw::Attribute a = (setting.is_bool ? fw::Attribute::Bool(setting.name) : fw::Attribute::String(setting.name))
                          .Optional()
                          .Description(setting.description);
    if (setting.sensitive) a = std::move(a).Sensitive();
    resp.schema.attributes.push_back(std::move(a));
  }
}

void Provider::Configure(const fw::Context& ctx, const fw::ProviderConfigureRequest& req,
                         fw::ProviderConfigureResponse& resp) {
  Model config;
  resp.diagnostics.append(req.config.Get(&config));
  if (resp.diagnostics.has_error()) return;

  // Collects the settings whose values are still unknown. This has to come before ConfiguredOr,
  // which reads an unknown value as empty and would lead to a false "missing" error.
  std::vector<std::string> pending;
  for (const auto& f : Model::Fields()) {
    std::visit([&](auto member) {
      if ((config.*member).IsUnknown()) pending.emplace_back(f.key);
    }, f.member);
  }
  {
    std::lock_guard lock(mu_);
    // Stored even when empty, so a later call with everything known clears the list of an earlier
    // one.
    settings_not_known_ = pending;
  }
  if (!pending.empty()) {
    // A warning, not an error: the run goes on without a new client, and SettingsNotKnown() can
    // name what was lacking.
    resp.diagnostics.add_warning(kNotKnownYet, NotKnownYetDetail(pending));
    return;
  }

  const std::string host = ConfiguredOr(config.Host, env_, VariableOf("host"));
  const std::string username = ConfiguredOr(config.Username, env_, VariableOf("username"));
  const std::string password = ConfiguredOr(config.Password, env_, VariableOf("password"));
  // A configured false wins over a true in the environment, since only a null value falls back.
  const bool insecure =
      config.InsecureSkipVerify.IsNull() ? EnvBool(env_, VariableOf("insecure")) : config.InsecureSkipVerify.ValueBool();

  const std::pair<const std::string*, MissingSetting> checks[] = {
      {&host, {"host", "Missing FreeIPA host", "Host is required to establish a connection to FreeIPA."}},
      {&username,
       {"username", "Missing FreeIPA username", "Username is required to establish a connection to FreeIPA."}},
      {&password,
       {"password", "Missing FreeIPA password", "Password is required to establish a connection to FreeIPA."}},
  };
  // Goes through all three before returning, so that one run reports everything that is missing. A
  // host configured as "" ends up here too, even if the environment has one.
  for (const auto& [value, missing] : checks) {
    if (value->empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root(missing.attribute), missing.summary, missing.detail);
    }
  }
  if (resp.diagnostics.has_error()) return;

  auto idle_timeout = freeipa::IdleTimeoutFromText(EnvText(env_, freeipa::kIdleTimeoutVariable));
  if (!idle_timeout.ok()) {
    resp.diagnostics.add_error("Failed to connect to FreeIPA", "Reason: " + idle_timeout.status().ToString());
    return;
  }
  freeipa::Transport::Options options;
  options.insecure_skip_verify = insecure;
  options.use_environment_proxy = true;
  options.idle_timeout = *idle_timeout;
  // These three are shared objects, not copies. Stop() reaches the client through the first; the
  // other two come from NewFactory and are common to the providers it makes.
  options.cancellation = cancellation_;
  options.refused_logins = refused_logins_;
  options.shared_sessions = sessions_;
  // Connects before taking the lock, so Client() and the other getters do not wait for the server.
  auto client = freeipa::Connect(host, freeipa::Transport::Create(std::move(options)), username, password);
  {
    std::lock_guard lock(mu_);
    // A failed connect also drops the client of an earlier call, so no resource goes on with old
    // settings. The claims start afresh either way, together with the client.
    client_ = client.ok() ? *client : nullptr;
    claims_ = std::make_shared<freeipa::MemberClaims>();
  }
  if (!client.ok()) {
    resp.diagnostics.add_error("Failed to connect to FreeIPA", "Reason: " + client.status().ToString());
    return;
  }
  ctx.log().Info("Successfully connected to FreeIPA", {{"host", host}, {"username", username}});
}

// Takes no lock: it only signals the object that Configure handed to the transport.
void Provider::Stop(const fw::Context&) { cancellation_->Stop(); }

std::vector<fw::ResourceFactory> Provider::Resources(const fw::Context&) { return resources; }

std::vector<fw::DataSourceFactory> Provider::DataSources(const fw::Context&) { return dataSources; }

// Null until a Configure has succeeded, so callers must check. The returned pointer keeps its
// client alive even if another Configure replaces it meanwhile.
std::shared_ptr<freeipa::Client> Provider::Client() const {
  std::lock_guard lock(mu_);
  return client_;
}

std::vector<std::string> Provider::SettingsNotKnown() const {
  std::lock_guard lock(mu_);
  return settings_not_known_;
}

std::shared_ptr<freeipa::MemberClaims> Provider::Claims() const {
  std::lock_guard lock(mu_);
  return claims_;
}

// Each call of the returned function makes a new provider with its own client and claims. Refused
// logins and sessions are shared between them, so a login refused for one is known to the others.
std::function<std::shared_ptr<Provider>()> NewFactory(std::vector<DataSourceConstructor> data_sources,
                                                      std::vector<ResourceConstructor> resources,
                                                      std::shared_ptr<freeipa::RefusedLogins> refused_logins,
                                                      std::shared_ptr<freeipa::SharedSessions> sessions) {
  return [data_sources = std::move(data_sources), resources = std::move(resources), refused_logins, sessions] {
    auto provider = std::make_shared<Provider>(plugin::log::ProcessEnvironment());
    provider->refused_logins_ = refused_logins;
    provider->sessions_ = sessions;
    // The factories hold the record weakly: the record owns them, and the
    // framework keeps the record alive while it serves.
    std::weak_ptr<Provider> weak = provider;
    for (const auto& construct : data_sources) {
      provider->dataSources.push_back([weak, construct]() -> std::unique_ptr<fw::DataSource> {
        // Holds the provider while `construct` runs; once it is gone, the factory returns null.
        auto p = weak.lock();
        return p ? construct(*p) : nullptr;
      });
    }
    for (const auto& construct : resources) {
      provider->resources.push_back([weak, construct]() -> std::unique_ptr<fw::Resource> {
        auto p = weak.lock();
        return p ? construct(*p) : nullptr;
      });
    }
    return provider;
  };
}

}  // namespace quillmoss
