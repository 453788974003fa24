/*
 * Serves tfplugin5.Provider by passing each RPC overridden here to a shared handler template,
 * which translates the messages and calls the ProviderServer. Several RPC names differ from the
 * handler's, as with PrepareProviderConfig and ValidateProviderConfig; RPCs without an override
 * are left to the base class. The schema reply can be built ahead by PrefetchSchema, and GetSchema
 * hands it out once.
 */
#include "plugin/server/proto5/service.h"

#include "plugin/server/internal/common_service.h"
#include "plugin/server/internal/prefetched_reply.h"

namespace plugin::server::proto5 {

namespace {

namespace a = plugin::server::adapter;
using grpc::ServerContext;
using grpc::Status;
namespace p = tfplugin5;

class ProviderService final : public a::CommonService<p::Provider::Service> {
 public:
  using CommonService::CommonService;

  Status GetSchema(ServerContext*, const p::GetProviderSchema::Request*,
                   p::GetProviderSchema::Response* resp) override {
    // Waits if the early build is still running. Without a prefetch, or once its reply has been
    // taken, the schema is built anew on the calling thread.
    if (std::optional<Status> prefetched = first_schema_.Take(resp)) return *prefetched;
    return a::GetProviderSchema(server(), resp);
  }
  void PrefetchSchema() {
    first_schema_.Start([this](p::GetProviderSchema::Response* resp) { return a::GetProviderSchema(server(), resp); });
  }
  Status PrepareProviderConfig(ServerContext*, const p::PrepareProviderConfig::Request* req,
                               p::PrepareProviderConfig::Response* resp) override {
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
  Status Stop(ServerContext*, const p::Stop::Request*, p::Stop::Response* resp) override {
    return a::StopProvider(server(), resp);
  }

 private:
  // Being a member of the derived class, it is destroyed before the base, and its destructor joins
  // the build thread. The thread can therefore still reach server() until it ends.
  a::PrefetchedReply<p::GetProviderSchema::Response> first_schema_;
};

}  // namespace

std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<ProviderServer> server) {
  return std::make_unique<ProviderService>(std::move(server));
}

// make_server is handed on, not called here.
std::function<std::unique_ptr<grpc::Service>()> Factory(std::function<std::shared_ptr<ProviderServer>()> make_server) {
  return a::ServiceFactory<ProviderService>(std::move(make_server));
}

}  // namespace plugin::server::proto5
