// The provider's Configure: fallbacks, checks, warnings and the one Client.
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "brackenfold/freeipa/provider.h"
#include "brackenfold/freeipa/provider_data.h"
#include "freeipa/idle_timeout.h"
#include "plugin/strconv/parse_bool.h"

namespace brackenfold {

namespace {

// `what` serves both as the label of the value and as the attribute to set, so it has to be the
// attribute's own name, such as "host" with FREEIPA_HOST.
std::string Missing(const std::string& what, const std::string& variable) {
  return "The provider cannot create the FreeIPA API client as there is a missing or empty value for the FreeIPA " +
         what + ". Set the " + what + " value in the configuration or use the " + variable +
         " environment variable. If either is already set, ensure the value is not empty.";
}

// The settings whose values Terraform does not know yet (taken from another
// resource, or from a secret store read at apply).
std::vector<std::string> NotKnownYet(const freeipaProviderModel& config) {
  std::vector<std::string> out;
  // Walking Fields() covers a setting added to the model without a change here, and gives the
  // names in the order of that list.
  for (const auto& f : freeipaProviderModel::Fields()) {
    // The members differ in type (fw::String, fw::Bool), so the pointer is held in a variant and
    // the generic lambda is instantiated for each of them.
    std::visit([&](auto member) {
      if ((config.*member).IsUnknown()) out.push_back(std::string(f.key));
    }, f.member);
  }
  return out;
}

// An unset variable and one set to nothing both come back as empty text; callers cannot tell them
// apart.
std::string EnvText(const plugin::log::EnvLookup& env, const std::string& name) {
  auto v = env(name);
  return v ? *v : "";
}

// FREEIPA_IDLE_TIMEOUT: whole seconds a request may go without moving data,
// 0 for no limit.
freeipa::Result<std::chrono::seconds> IdleTimeout(const plugin::log::EnvLookup& env) {
  return freeipa::IdleTimeoutFromText(EnvText(env, freeipa::kIdleTimeoutVariable));
}

}  // namespace

// The text goes to ParseBool untrimmed, so "T" is true while " true" and "yes" give the fallback.
// With the fallback false used for FREEIPA_INSECURE, a mistyped value leaves certificate
// verification on.
bool getEnvAsBool(const plugin::log::EnvLookup& env, const std::string& name, bool fallback) {
  return plugin::strconv::ParseBool(EnvText(env, name)).value_or(fallback);
}

// Runs in a fixed order: read the block, stop if a setting is unknown, fill nulls from the
// environment, check, then connect. Returning after an error leaves both data slots of the
// response unset; the return for unknown settings fills them with names only.
void freeipaProvider::Configure(const fw::Context& ctx, const fw::ProviderConfigureRequest& req,
                                fw::ProviderConfigureResponse& resp) {
  freeipaProviderModel config;
  resp.diagnostics.append(req.config.Get(&config));
  if (resp.diagnostics.has_error()) return;

  // Terraform configures the provider again once every setting is known
  // (at apply): until then nothing is missing, no other trust is taken and
  // FreeIPA is not reached: no client is handed over, only the names.
  if (auto pending = NotKnownYet(config); !pending.empty()) {
    resp.diagnostics.add_warning(
        "FreeIPA Settings Not Known Yet",
        SettingsNotKnownText(pending) + " (taken from another resource, or from a secret store). The provider "
        "connects to FreeIPA when Terraform configures it with " +
            (pending.size() == 1 ? "its value" : "their values") + "; until then, reading an object from FreeIPA "
            "fails.");
    // Data sources get a ResourceData here too, not the bare ClientPtr they get after a login,
    // because only ResourceData can carry the names. The first assignment copies and the second
    // moves, so their order matters.
    ResourceData handed{nullptr, nullptr, std::move(pending)};
    resp.resource_data = handed;
    resp.data_source_data = std::move(handed);
    return;
  }

  // Only a null attribute falls back. A host configured as "" stays empty even with
  // FREEIPA_HOST=ipa and is reported as missing below.
  if (config.Host.IsNull()) config.Host = fw::String::Known(EnvText(env_, "FREEIPA_HOST"));
  if (config.Username.IsNull()) config.Username = fw::String::Known(EnvText(env_, "FREEIPA_USERNAME"));
  if (config.Password.IsNull()) config.Password = fw::String::Known(EnvText(env_, "FREEIPA_PASSWORD"));
  // An explicit false is not null, so it wins over FREEIPA_INSECURE=true.
  if (config.InsecureSkipVerify.IsNull()) {
    config.InsecureSkipVerify = fw::Bool::Known(getEnvAsBool(env_, "FREEIPA_INSECURE", false));
  }
  if (config.CaCertificate.IsNull()) config.CaCertificate = fw::String::Known(EnvText(env_, "FREEIPA_CA_CERT"));

  // The three checks do not return one by one, so a user who set nothing sees all three errors in
  // one run.
  if (config.Host.ValueString().empty()) {
    resp.diagnostics.add_attribute_error(tf::Path::Root("host"), "Missing FreeIPA Host",
                                         Missing("host", "FREEIPA_HOST"));
  }
  if (config.Username.ValueString().empty()) {
    resp.diagnostics.add_attribute_error(tf::Path::Root("username"), "Missing FreeIPA Username",
                                         Missing("username", "FREEIPA_USERNAME"));
  }
  if (config.Password.ValueString().empty()) {
    resp.diagnostics.add_attribute_error(tf::Path::Root("password"), "Missing FreeIPA Password",
                                         Missing("password", "FREEIPA_PASSWORD"));
  }

  // At most one of these two warnings is given: with verification off, the choice of root
  // certificates is not worth a second one. The CA file is still read later if a path is set, so a
  // bad path fails in this case as well.
  if (config.InsecureSkipVerify.ValueBool()) {
    resp.diagnostics.add_attribute_warning(
        tf::Path::Root("insecure"), "FreeIPA InsecureSkipVerify set to TRUE",
        "The provider will skip TLS verification for the FreeIPA API client and therefore cannot guaranty the "
        "security of the connection. ");
  } else if (config.CaCertificate.ValueString().empty()) {
    resp.diagnostics.add_attribute_warning(
        tf::Path::Root("ca_certificate"), "Using Host's Root CA Certificates",
        "The FreeIPA CA Certificate Path is missing or empty, which means the provider will use the host's root "
        "CA certificates by default. This may pose a security risk if the host's certificates are not trusted. "
        "Set the CA Certificate path in the configuration or use the FREEIPA_CA_CERT environment variable to "
        "specify a trusted certificate. If either is already set, ensure the value is not empty.");
  }
  // Warnings alone let the login go ahead; this stops only for errors, before the server is
  // contacted.
  if (resp.diagnostics.has_error()) return;

  auto client = NewFreeIPAClient(ctx, config);
  if (!client.ok()) {
    resp.diagnostics.add_error(
        "Unable to Create FreeIPA API Client",
        "An unexpected error occurred when creating the FreeIPA API client. If the error is not clear, please "
        "contact the provider developers.\n\nFreeIPA Client Error: " +
            client.status().ToString());
    return;
  }
  // ConfigureClient tells the two forms apart by their exact type in the std::any, so a change of
  // either type here needs the same change there. Only resources receive the claims.
  ClientPtr shared = *client;
  resp.resource_data = ResourceData{shared, claims_};
  resp.data_source_data = shared;
}

// Returns the first failure as a status, which Configure turns into a diagnostic. It expects a
// model whose nulls are already filled.
freeipa::Result<std::shared_ptr<freeipa::Client>> freeipaProvider::NewFreeIPAClient(
    const fw::Context& ctx, const freeipaProviderModel& model) const {
  const std::string& host = model.Host.ValueString();
  const std::string& ca_path = model.CaCertificate.ValueString();
  const bool insecure = model.InsecureSkipVerify.ValueBool();
  // The password is the one setting left out of these lines; the tests check that it does not
  // reach the log.
  ctx.log().Debug("[DEBUG] freeipa host : " + host);
  ctx.log().Debug("[DEBUG] freeipa username : " + model.Username.ValueString());
  ctx.log().Debug(std::string("[DEBUG] freeipa insecure : ") + (insecure ? "true" : "false"));
  ctx.log().Debug("[DEBUG] freeipa cacert path : " + ca_path);

  // Read ahead of the CA file and the login, so a rejected timeout ends the attempt before either.
  auto idle_timeout = IdleTimeout(env_);
  if (!idle_timeout.ok()) return idle_timeout.status();
  freeipa::Transport::Options options;
  options.insecure_skip_verify = insecure;
  options.use_environment_proxy = false;
  options.idle_timeout = *idle_timeout;
  // The same object that Stop uses; without it the requests of this client could not be cancelled.
  options.cancellation = cancellation_;
  // An empty path leaves root_ca_pem unset, which means the host's root certificates. A file
  // without any certificate is different: the empty text is still assigned, and the login then
  // fails instead of falling back on the host's roots.
  if (!ca_path.empty()) {
    auto read = freeipa::ReadTrustedRoots(ca_path);
    if (!read.ok()) return read.status();
    std::string roots = std::move(read).value();
    if (roots.empty()) ctx.log().Debug("[DEBUG] freeipa fail to load cacert at \"" + ca_path + "\"");
    options.root_ca_pem = std::move(roots);
  }

  // Connect also logs in, so a wrong password or an unreachable host shows up here and not at the
  // first resource. `options` is moved from and must not be used afterwards.
  auto client = freeipa::Connect(host, freeipa::Transport::Create(std::move(options)),
                                 model.Username.ValueString(), model.Password.ValueString());
  if (!client.ok()) return client.status();
  ctx.log().Debug("[DEBUG] FreeIPA Client configured for host : " + host);
  return *client;
}

}  // namespace brackenfold
