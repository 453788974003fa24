// The tfplugin6.Provider service over a framework provider, for code that
// needs the concrete service type rather than a factory.
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/log/logger.h"
#include "tfplugin6.grpc.pb.h"

namespace fw::proto6 {

std::unique_ptr<tfplugin6::Provider::Service> NewService(std::shared_ptr<Provider> provider,
                                                         plugin::log::Logger logger);

}  // namespace fw::proto6
