// brackenfold: serves the FreeIPA provider to Terraform over plugin protocol 6.
#include "brackenfold/freeipa/provider.h"
#include "plugin/framework/proto6/factory.h"
#include "plugin/transport/serve.h"

int main(int argc, char** argv) {
  plugin::log::Logger logger = plugin::log::Logger::FromEnvironment("freeipa", plugin::log::ProcessEnvironment());
  return plugin::Serve(argc, argv, brackenfold::kProviderAddress,
                       {{6, fw::proto6::Factory(brackenfold::New(brackenfold::kVersion), logger)}}, logger);
}
