// A test program: quillmoss's framework half alone, over plugin protocol 5,
// for end-to-end tests until the multiplexed program serves both halves.
#include <memory>

#include "plugin/framework/proto5/factory.h"
#include "plugin/transport/serve.h"
#include "quillmoss/internal/provider/registration.h"

int main(int argc, char** argv) {
  plugin::log::Logger logger = plugin::log::Logger::FromEnvironment("freeipa", plugin::log::ProcessEnvironment());
  std::shared_ptr<fw::Provider> provider =
      quillmoss::NewFactory(quillmoss::registeredDataSources(), quillmoss::registeredResources())();
  return plugin::Serve(argc, argv, "registry.terraform.io/tarnwick/freeipa",
                       {{5, fw::proto5::Factory([provider] { return provider; }, logger)}}, logger);
}
