// quillmoss: serves the FreeIPA provider to Terraform over plugin protocol 5,
// its legacy-schema half and its framework half behind one multiplexer.
#include <memory>

#include "plugin/framework/server.h"
#include "plugin/legacy/server.h"
#include "plugin/mux/server.h"
#include "plugin/server/proto5/service.h"
#include "plugin/transport/serve.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/internal/provider/registration.h"

namespace {

constexpr char kProviderAddress[] = "registry.terraform.io/tarnwick/freeipa";

}  // namespace

int main(int argc, char** argv) {
  const plugin::log::Logger logger =
      plugin::log::Logger::FromEnvironment("freeipa", plugin::log::ProcessEnvironment());
  // One record for both halves: a login FreeIPA refused is not sent again
  // by either (FreeIPA locks an account after a few refusals in a row).
  auto refused_logins = std::make_shared<freeipa::RefusedLogins>();
  // Both halves talk to one server as one account: one login serves both.
  auto sessions = std::make_shared<freeipa::SharedSessions>();
  auto legacy_half = [logger, refused_logins, sessions]() -> std::shared_ptr<plugin::server::ProviderServer> {
    legacy::ServerOptions options;
    options.logger = logger;
    return std::make_shared<legacy::Server>(
        quillmoss::legacyipa::Provider(plugin::log::ProcessEnvironment(), refused_logins, sessions),
        std::move(options));
  };
  auto framework_half = [logger, refused_logins, sessions]() -> std::shared_ptr<plugin::server::ProviderServer> {
    auto make_provider = quillmoss::NewFactory(quillmoss::registeredDataSources(), quillmoss::registeredResources(),
                                               refused_logins, sessions);
    return std::make_shared<fw::Server>(make_provider(), logger);
  };
  // The legacy half first: it is configured first, and its error stops the
  // framework half from being configured.
  return plugin::Serve(argc, argv, kProviderAddress,
                       {{5, plugin::server::proto5::Factory(mux::NewFactory({legacy_half, framework_half}))}},
                       logger);
}
