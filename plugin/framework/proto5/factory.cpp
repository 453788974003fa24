#include "plugin/framework/proto5/factory.h"

#include "plugin/framework/server.h"
#include "plugin/server/proto5/service.h"

namespace fw::proto5 {

std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger) {
  return plugin::server::proto5::Factory(
      [make_provider = std::move(make_provider),
       logger = std::move(logger)]() -> std::shared_ptr<plugin::server::ProviderServer> {
        return std::make_shared<Server>(make_provider(), logger);
      });
}

}  // namespace fw::proto5
