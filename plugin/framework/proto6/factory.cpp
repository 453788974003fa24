/*
 * Composes the protocol 6 service factory: the provider maker and logger move into a ServerMaker,
 * which the server library's own factory receives.
 */
#include "plugin/framework/proto6/factory.h"

#include "plugin/framework/internal/server_maker.h"
#include "plugin/server/proto6/service.h"

namespace fw::proto6 {

std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger) {
  return plugin::server::proto6::Factory(ServerMaker(std::move(make_provider), std::move(logger)));
}

}  // namespace fw::proto6
