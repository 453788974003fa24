// The tfplugin5.Provider service, for code that needs the concrete service
// type rather than a factory (its methods accept a null ServerContext).
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/framework/provider_server.h"
#include "plugin/log/logger.h"
#include "tfplugin5.grpc.pb.h"

namespace fw::proto5 {

// Over any server in the internal form: another kind of provider, or a
// multiplexer of several.
std::unique_ptr<tfplugin5::Provider::Service> NewService(std::shared_ptr<ProviderServer> server);
// Over a framework provider.
std::unique_ptr<tfplugin5::Provider::Service> NewService(std::shared_ptr<Provider> provider,
                                                         plugin::log::Logger logger);

}  // namespace fw::proto5
