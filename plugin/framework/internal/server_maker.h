// What each protocol's factory hands the server layer: a function that makes
// the provider and a Server over it, when the transport asks for the service.
#pragma once

#include <functional>
#include <memory>

#include "plugin/framework/server.h"

namespace fw {

inline std::function<std::shared_ptr<plugin::server::ProviderServer>()> ServerMaker(
    std::function<std::shared_ptr<Provider>()> make_provider, plugin::log::Logger logger) {
  return [make_provider = std::move(make_provider),
          logger = std::move(logger)]() -> std::shared_ptr<plugin::server::ProviderServer> {
    return std::make_shared<Server>(make_provider(), logger);
  };
}

}  // namespace fw
