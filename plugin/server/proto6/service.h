// The tfplugin6.Provider service over a server in the internal form. The
// concrete service is for code that calls it in-process (its methods accept
// a null ServerContext); Factory is what plugin::Serve takes.
#pragma once

#include <grpcpp/impl/codegen/service_type.h>

#include <functional>
#include <memory>

#include "plugin/server/provider_server.h"
#include "tfplugin6.grpc.pb.h"

namespace plugin::server::proto6 {

std::unique_ptr<tfplugin6::Provider::Service> NewService(std::shared_ptr<ProviderServer> server);

// The server is made when the transport asks for the service, once per
// process.
std::function<std::unique_ptr<grpc::Service>()> Factory(std::function<std::shared_ptr<ProviderServer>()> make_server);

}  // namespace plugin::server::proto6
