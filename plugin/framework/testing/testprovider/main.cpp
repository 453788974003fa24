// fw_testprovider: the framework's test provider, offering protocols 5 and 6
// (FWTEST_PROTOCOLS="5" or "6" offers one).
#include <cstdlib>
#include <string_view>

#include "plugin/framework/proto5/factory.h"
#include "plugin/framework/proto6/factory.h"
#include "plugin/framework/testing/testprovider/provider.h"
#include "plugin/transport/serve.h"

int main(int argc, char** argv) {
  plugin::log::Logger logger =
      plugin::log::Logger::FromEnvironment("fwtest", plugin::log::ProcessEnvironment());
  const char* offered = std::getenv("FWTEST_PROTOCOLS");
  // An unset variable means both versions. A set one is only searched for the digits, so
  // separators do not matter, and a value with neither digit registers no protocol.
  std::string_view versions = offered != nullptr ? offered : "5,6";
  std::map<int, plugin::ServiceFactory> protocols;
  if (versions.find('5') != std::string_view::npos)
    protocols[5] = fw::proto5::Factory(fwtest::NewProvider, logger);
  if (versions.find('6') != std::string_view::npos)
    protocols[6] = fw::proto6::Factory(fwtest::NewProvider, logger);
  // Both factories build the provider through NewProvider, so the two protocols serve the same
  // resources.
  return plugin::Serve(argc, argv, "registry.terraform.io/example/fwtest", std::move(protocols), logger);
}
