// Serving a provider to Terraform: the plug-in handshake, AutoMTLS, go-plugin's
// services beside the provider, and the debug mode for attaching by hand.
//
//   int main(int argc, char** argv) {
//     auto logger = plugin::log::Logger::FromEnvironment("freeipa", plugin::log::ProcessEnvironment());
//     return plugin::Serve(argc, argv, "registry.terraform.io/orlenbay/freeipa",
//                          {{6, [&] { return MakeProviderService(logger); }}}, logger);
//   }
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <grpcpp/impl/codegen/service_type.h>

#include "plugin/log/logger.h"
#include "plugin/transport/listener.h"

namespace plugin {

// Makes the tfplugin5.Provider or tfplugin6.Provider service.
using ServiceFactory = std::function<std::unique_ptr<grpc::Service>()>;

struct ServeConfig {
  // The provider's source address, such as "registry.terraform.io/orlenbay/freeipa".
  std::string provider_address;
  // One factory per protocol version offered (5, 6 or both); only the
  // negotiated one is called, once.
  std::map<int, ServiceFactory> protocols;
  // Serve without the host: no cookie, no TLS; print the TF_REATTACH_PROVIDERS
  // value for the operator and serve until interrupted.
  bool debug = false;
  // Unix socket unless asked otherwise; TCP takes a port from
  // PLUGIN_MIN_PORT..PLUGIN_MAX_PORT.
  Network network = Network::kUnix;
};

// Serves until the host shuts the plug-in down (or, in debug mode, until
// SIGINT). A clean stop ends the process there with status 0, once the last
// reply has left, without running destructors (as a Go plug-in ends).
// Otherwise returns the process's exit status: 1 when started without the
// host's cookie or when serving fails (the error goes to stderr after the
// date and time).
int Serve(const ServeConfig& config, const log::Logger& logger);

// Reads the "debug" flag from the command line first: a help request ends
// with 0 and a malformed command line with 2, the usage text on stderr.
int Serve(int argc, const char* const* argv, std::string_view provider_address,
          std::map<int, ServiceFactory> protocols, const log::Logger& logger);

}  // namespace plugin
