// Serving a framework provider over plugin protocol 5:
//
//   plugin::Serve(argc, argv, "registry.terraform.io/orlenbay/freeipa",
//                 {{5, fw::proto5::Factory([] { return NewProvider("5.0.0"); }, logger)}}, logger);
#pragma once

#include <grpcpp/impl/codegen/service_type.h>

#include <functional>
#include <memory>

#include "plugin/framework/provider.h"
#include "plugin/log/logger.h"

namespace fw::proto5 {

using ProviderFactory = std::function<std::shared_ptr<Provider>()>;

// Builds the tfplugin5.Provider service; the provider is made when the
// transport asks for the service, once per process.
std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger);

}  // namespace fw::proto5
