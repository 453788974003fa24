/*
 * Serves tfplugin6.Provider over a ProviderServer. Provider, resource and data source RPCs
 * overridden here go through the shared handler templates, which turn messages into the internal
 * form and back and report exceptions as diagnostics. The state store RPCs never reach the server
 * and are answered with a "not found" diagnostic. A schema reply may be started early by
 * PrefetchSchema and is then used up by the first GetProviderSchema call.
 */
#include "plugin/server/proto6/service.h"

#include "plugin/server/internal/common_service.h"
#include "plugin/server/internal/prefetched_reply.h"

namespace plugin::server::proto6 {

namespace {

namespace a = plugin::server::adapter;
using grpc::ServerContext;
using grpc::Status;
namespace p = tfplugin6;

class ProviderService final : public a::CommonService<p::Provider::Service> {
 public:
  using CommonService::CommonService;

  Status GetProviderSchema(ServerContext*, const p::GetProviderSchema::Request*,
                           p::GetProviderSchema::Response* resp) override {
    // Take gives nullopt when nothing was prefetched or another call already took the reply. Of
    // two simultaneous calls, one waits for the early build and the other builds its own, so the
    // server's GetProviderSchema may run on two threads at once.
    if (std::optional<Status> prefetched = first_schema_.Take(resp)) return *prefetched;
    return a::GetProviderSchema(server(), resp);
  }
  void PrefetchSchema() {
    // The lambda keeps `this` for the other thread, so the service must stay at its address until
    // the build ends.
    first_schema_.Start([this](p::GetProviderSchema::Response* resp) { return a::GetProviderSchema(server(), resp); });
  }
  Status ValidateProviderConfig(ServerContext*, const p::ValidateProviderConfig::Request* req,
                                p::ValidateProviderConfig::Response* resp) override {
    return a::ValidateProviderConfig(server(), *req, resp);
  }
  Status ValidateResourceConfig(ServerContext*, const p::ValidateResourceConfig::Request* req,
                                p::ValidateResourceConfig::Response* resp) override {
    return a::ValidateResourceConfig(server(), *req, resp);
  }
  Status ValidateDataResourceConfig(ServerContext*, const p::ValidateDataResourceConfig::Request* req,
                                    p::ValidateDataResourceConfig::Response* resp) override {
    return a::ValidateDataSourceConfig(server(), *req, resp);
  }
  Status ConfigureProvider(ServerContext*, const p::ConfigureProvider::Request* req,
                           p::ConfigureProvider::Response* resp) override {
    return a::ConfigureProvider(server(), *req, resp);
  }
  Status StopProvider(ServerContext*, const p::StopProvider::Request*,
                      p::StopProvider::Response* resp) override {
    return a::StopProvider(server(), resp);
  }

  // State stores are not offered either.
  Status ValidateStateStoreConfig(ServerContext*, const p::ValidateStateStore::Request* req,
                                  p::ValidateStateStore::Response* resp) override {
    // For the type name foo the summary is "State Store Type Not Found" and the detail names foo.
    // The gRPC status is still OK, so a caller has to read the diagnostics to see the refusal.
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status ConfigureStateStore(ServerContext*, const p::ConfigureStateStore::Request* req,
                             p::ConfigureStateStore::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status LockState(ServerContext*, const p::LockState::Request* req, p::LockState::Response* resp) override {
    // No lock is taken: the answer holds the error diagnostic and nothing else.
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status UnlockState(ServerContext*, const p::UnlockState::Request* req,
                     p::UnlockState::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status GetStates(ServerContext*, const p::GetStates::Request* req, p::GetStates::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status DeleteState(ServerContext*, const p::DeleteState::Request* req,
                     p::DeleteState::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }

 private:
  // Its destructor joins the build thread before the base class is destroyed, which keeps server()
  // usable for a build still under way.
  a::PrefetchedReply<p::GetProviderSchema::Response> first_schema_;
};

}  // namespace

// Does not start a prefetch, so unless PrefetchSchema is called, the first schema call builds its
// reply itself.
std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<ProviderServer> server) {
  return std::make_unique<ProviderService>(std::move(server));
}

std::function<std::unique_ptr<grpc::Service>()> Factory(std::function<std::shared_ptr<ProviderServer>()> make_server) {
  return a::ServiceFactory<ProviderService>(std::move(make_server));
}

}  // namespace plugin::server::proto6
