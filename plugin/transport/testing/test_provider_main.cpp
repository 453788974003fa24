// A provider with an empty schema, served by the transport, for tests and the
// start-up benchmark. TEST_PROVIDER_PROTOCOLS ("5", "6", "5,6": the default)
// picks the versions offered; TEST_PROVIDER_NETWORK=tcp listens on TCP.
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "plugin/transport/flags.h"
#include "plugin/transport/serve.h"
#include "tfplugin5.grpc.pb.h"
#include "tfplugin6.grpc.pb.h"

namespace {

// The methods overridden here answer OK and leave the response empty; the others fall to the
// generated base class, which answers UNIMPLEMENTED.
class Provider6 final : public tfplugin6::Provider::Service {
  grpc::Status GetProviderSchema(grpc::ServerContext*, const tfplugin6::GetProviderSchema::Request*,
                                 tfplugin6::GetProviderSchema::Response*) override {
    return grpc::Status::OK;
  }
  grpc::Status ValidateProviderConfig(grpc::ServerContext*, const tfplugin6::ValidateProviderConfig::Request*,
                                      tfplugin6::ValidateProviderConfig::Response*) override {
    return grpc::Status::OK;
  }
  // A call that takes a while, as a resource's plan or apply does.
  grpc::Status ValidateResourceConfig(grpc::ServerContext*, const tfplugin6::ValidateResourceConfig::Request*,
                                      tfplugin6::ValidateResourceConfig::Response*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return grpc::Status::OK;
  }
};

// In version 5 the method is called GetSchema, though its messages are still named
// GetProviderSchema.
class Provider5 final : public tfplugin5::Provider::Service {
  grpc::Status GetSchema(grpc::ServerContext*, const tfplugin5::GetProviderSchema::Request*,
                         tfplugin5::GetProviderSchema::Response*) override {
    return grpc::Status::OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* protocols = std::getenv("TEST_PROVIDER_PROTOCOLS");
  std::string_view offered = protocols != nullptr ? protocols : "5,6";
  std::map<int, plugin::ServiceFactory> factories;
  // Only the presence of the digit counts, not the form of the list: "5,6", "6,5" and "56" each
  // register both versions.
  if (offered.find('5') != std::string_view::npos) {
    // Registering builds no service yet; the lambda makes a new one each time it is called.
    factories[5] = [] { return std::make_unique<Provider5>(); };
  }
  if (offered.find('6') != std::string_view::npos) {
    factories[6] = [] { return std::make_unique<Provider6>(); };
  }
  plugin::log::Logger logger =
      plugin::log::Logger::FromEnvironment("freeipa", plugin::log::ProcessEnvironment());

  const char* network = std::getenv("TEST_PROVIDER_NETWORK");
  // The network is chosen through ServeConfig, so this branch parses the command line and fills
  // the config itself. The call at the end hands over argc and argv instead.
  if (network != nullptr && std::string_view(network) == "tcp") {
    // The program name is passed apart from the arguments; when it is all there is, the range is
    // empty.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    plugin::CommandLine command_line = plugin::ParseCommandLine(argv[0], args);
    // A set exit_status means the command line alone decided the outcome, so the process ends with
    // it and never serves.
    if (command_line.exit_status) return *command_line.exit_status;
    plugin::ServeConfig config{"registry.terraform.io/example/test", factories, command_line.debug,
                               plugin::Network::kTcp};
    return plugin::Serve(config, logger);
  }
  return plugin::Serve(argc, argv, "registry.terraform.io/example/test", factories, logger);
}
