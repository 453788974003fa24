/*
 * Answers protocol 5 calls for a provider by forwarding each one, with the server held by the base
 * class, to the adapter functions shared with protocol 6. A framework provider is first wrapped in
 * a Server, so both NewService overloads end in the same service class. The factory delays all of
 * this until the returned function is called.
 */
#include "plugin/framework/proto5/service.h"

#include "plugin/framework/internal/common_service.h"
#include "plugin/framework/proto5/factory.h"
#include "plugin/framework/server.h"

namespace fw::proto5 {

namespace {

namespace a = fw::adapter;
using grpc::ServerContext;
using grpc::Status;
namespace p = tfplugin5;

// Overrides the calls whose names are particular to protocol 5, such as Configure, which protocol
// 6 names ConfigureProvider. The inherited constructors take the server that server() gives back.
class ProviderService final : public a::CommonService<p::Provider::Service> {
 public:
  using CommonService::CommonService;

  Status GetSchema(ServerContext*, const p::GetProviderSchema::Request*,
                   p::GetProviderSchema::Response* resp) override {
    return a::GetProviderSchema(server(), resp);
  }
  // The configuration comes back unchanged: nothing is prepared.
  Status PrepareProviderConfig(ServerContext*, const p::PrepareProviderConfig::Request* req,
                               p::PrepareProviderConfig::Response* resp) override {
    // Filled before validation runs; a request without a configuration leaves the field unset.
    if (req->has_config()) *resp->mutable_prepared_config() = req->config();
    return a::ValidateProviderConfig(server(), *req, resp);
  }
  Status ValidateResourceTypeConfig(ServerContext*, const p::ValidateResourceTypeConfig::Request* req,
                                    p::ValidateResourceTypeConfig::Response* resp) override {
    return a::ValidateResourceConfig(server(), *req, resp);
  }
  Status ValidateDataSourceConfig(ServerContext*, const p::ValidateDataSourceConfig::Request* req,
                                  p::ValidateDataSourceConfig::Response* resp) override {
    return a::ValidateDataSourceConfig(server(), *req, resp);
  }
  Status Configure(ServerContext*, const p::Configure::Request* req, p::Configure::Response* resp) override {
    return a::ConfigureProvider(server(), *req, resp);
  }
  Status Stop(ServerContext*, const p::Stop::Request*, p::Stop::Response*) override {
    // The synchronous gRPC server can run this while other calls are still in progress, so the
    // server must accept StopProvider concurrently with them.
    server().StopProvider();
    return Status::OK;
  }

};

}  // namespace

std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<ProviderServer> server) {
  return std::make_unique<ProviderService>(std::move(server));
}

std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<Provider> provider,
                                                 plugin::log::Logger logger) {
  return NewService(std::make_shared<Server>(std::move(provider), std::move(logger)));
}

std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger) {
  // The lambda is not mutable, so the captured logger is copied, not moved, into each service.
  // Calling it again would make another provider and service, leaving earlier ones untouched.
  return [make_provider = std::move(make_provider),
          logger = std::move(logger)]() -> std::unique_ptr<grpc::Service> {
    return NewService(make_provider(), logger);
  };
}

}  // namespace fw::proto5
