// The tfplugin5.Provider service over a framework provider, for code that
// needs the concrete service type rather than a factory.
#pragma once

#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/log/logger.h"
#include "tfplugin5.grpc.pb.h"

namespace fw::proto5 {

std::unique_ptr<tfplugin5::Provider::Service> NewService(std::shared_ptr<Provider> provider,
                                                         plugin::log::Logger logger);

}  // namespace fw::proto5
