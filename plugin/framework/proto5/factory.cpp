/*
 * Composes the protocol 5 service factory: the provider maker and logger move into a ServerMaker,
 * which the server library's own factory receives.
 */
#include "plugin/framework/proto5/factory.h"

#include "plugin/framework/internal/server_maker.h"
#include "plugin/server/proto5/service.h"

namespace fw::proto5 {

std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger) {
  return plugin::server::proto5::Factory(ServerMaker(std::move(make_provider), std::move(logger)));
}

}  // namespace fw::proto5
