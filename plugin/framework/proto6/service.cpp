/*
 * Answers protocol 6 calls for a provider. Calls about the provider, resources and data sources go
 * to the shared adapter functions together with the one server object the service holds; calls
 * about other kinds of objects are answered here without touching that server. A framework
 * provider is wrapped in a Server first, so both NewService overloads lead to the same class. The
 * factory postpones making the provider until its result is called.
 */
#include "plugin/framework/proto6/service.h"

#include "plugin/framework/internal/proto_handlers.h"
#include "plugin/framework/proto6/factory.h"
#include "plugin/framework/server.h"

namespace fw::proto6 {

namespace {

namespace a = fw::adapter;
using grpc::ServerContext;
using grpc::Status;
namespace p = tfplugin6;

// Holds no state besides the server pointer, so whatever lasts from one call to the next, such as
// the provider's configuration, has to live behind it. A method of the generated base that is not
// overridden answers UNIMPLEMENTED, which is why even unsupported kinds get an override here:
// their callers receive a normal reply instead of a transport error.
class ProviderService final : public p::Provider::Service {
 public:
  // Takes shared ownership. The pointer must not be null, since the forwarding methods dereference
  // it unchecked.
  explicit ProviderService(std::shared_ptr<ProviderServer> server) : server_(std::move(server)) {}

  Status GetMetadata(ServerContext*, const p::GetMetadata_::Request*,
                     p::GetMetadata_::Response* resp) override {
    // The request is ignored here and in GetProviderSchema, as the reply depends on the server
    // alone.
    return a::GetMetadata(*server_, resp);
  }
  Status GetProviderSchema(ServerContext*, const p::GetProviderSchema::Request*,
                           p::GetProviderSchema::Response* resp) override {
    return a::GetProviderSchema(*server_, resp);
  }
  Status ValidateProviderConfig(ServerContext*, const p::ValidateProviderConfig::Request* req,
                                p::ValidateProviderConfig::Response* resp) override {
    return a::ValidateProviderConfig(*server_, *req, resp);
  }
  Status ValidateResourceConfig(ServerContext*, const p::ValidateResourceConfig::Request* req,
                                p::ValidateResourceConfig::Response* resp) override {
    return a::ValidateResourceConfig(*server_, *req, resp);
  }
  Status ValidateDataResourceConfig(ServerContext*, const p::ValidateDataResourceConfig::Request* req,
                                    p::ValidateDataResourceConfig::Response* resp) override {
    // Protocol 6 says data resource where the adapter and protocol 5 say data source; both reach
    // the same adapter function.
    return a::ValidateDataSourceConfig(*server_, *req, resp);
  }
  Status UpgradeResourceState(ServerContext*, const p::UpgradeResourceState::Request* req,
                              p::UpgradeResourceState::Response* resp) override {
    return a::UpgradeResourceState(*server_, *req, resp);
  }
  Status ConfigureProvider(ServerContext*, const p::ConfigureProvider::Request* req,
                           p::ConfigureProvider::Response* resp) override {
    // gRPC may run calls on several threads and this class takes no lock, so ordering between
    // configuration and the calls that rely on it is left to the caller and the server.
    return a::ConfigureProvider(*server_, *req, resp);
  }
  Status ReadResource(ServerContext*, const p::ReadResource::Request* req,
                      p::ReadResource::Response* resp) override {
    return a::ReadResource(*server_, *req, resp);
  }
  Status PlanResourceChange(ServerContext*, const p::PlanResourceChange::Request* req,
                            p::PlanResourceChange::Response* resp) override {
    return a::PlanResourceChange(*server_, *req, resp);
  }
  Status ApplyResourceChange(ServerContext*, const p::ApplyResourceChange::Request* req,
                             p::ApplyResourceChange::Response* resp) override {
    return a::ApplyResourceChange(*server_, *req, resp);
  }
  Status ImportResourceState(ServerContext*, const p::ImportResourceState::Request* req,
                             p::ImportResourceState::Response* resp) override {
    return a::ImportResourceState(*server_, *req, resp);
  }
  Status ReadDataSource(ServerContext*, const p::ReadDataSource::Request* req,
                        p::ReadDataSource::Response* resp) override {
    return a::ReadDataSource(*server_, *req, resp);
  }
  Status StopProvider(ServerContext*, const p::StopProvider::Request*, p::StopProvider::Response*) override {
    // Forwarded without waiting for other calls, which may still be running on other threads. The
    // response stays empty and the status is OK.
    server_->StopProvider();
    return Status::OK;
  }

  // Kinds of objects the framework does not offer: empty lists, or no such type.
  Status GetResourceIdentitySchemas(ServerContext*, const p::GetResourceIdentitySchemas::Request*,
                                    p::GetResourceIdentitySchemas::Response*) override {
    // An untouched response means no identity schemas, which is a valid answer rather than a
    // failure.
    return Status::OK;
  }
  Status GetFunctions(ServerContext*, const p::GetFunctions::Request*, p::GetFunctions::Response*) override {
    // Lists no functions, in agreement with CallFunction below, which finds none under any name.
    return Status::OK;
  }
  Status CallFunction(ServerContext*, const p::CallFunction::Request* req,
                      p::CallFunction::Response* resp) override {
    // The failure travels in the response's error field while the gRPC status stays OK, so it
    // reads as a function error and not as a broken connection. A call to parse_id yields
    // "Function Not Found: No function named parse_id was found in the provider."
    resp->mutable_error()->set_text("Function Not Found: No function named " + req->name() +
                                    " was found in the provider.");
    return Status::OK;
  }
  Status UpgradeResourceIdentity(ServerContext*, const p::UpgradeResourceIdentity::Request* req,
                                 p::UpgradeResourceIdentity::Response* resp) override {
    // NoSuchType gets the response to fill, a label for the kind of object and the name asked for.
    // The overrides below differ in the label and in which request field holds the name.
    return a::NoSuchType(resp, "resource identity", req->type_name());
  }
  Status MoveResourceState(ServerContext*, const p::MoveResourceState::Request* req,
                           p::MoveResourceState::Response* resp) override {
    // A move request names both a source and a target type; the target is reported because it is
    // the one this provider would have to implement.
    return a::NoSuchType(resp, "movable resource", req->target_type_name());
  }
  Status GenerateResourceConfig(ServerContext*, const p::GenerateResourceConfig::Request* req,
                                p::GenerateResourceConfig::Response* resp) override {
    return a::NoSuchType(resp, "generated resource", req->type_name());
  }
  Status ValidateEphemeralResourceConfig(ServerContext*,
                                         const p::ValidateEphemeralResourceConfig::Request* req,
                                         p::ValidateEphemeralResourceConfig::Response* resp) override {
    // The four ephemeral resource calls share one label, so validating, opening, renewing and
    // closing report the same kind.
    return a::NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  Status OpenEphemeralResource(ServerContext*, const p::OpenEphemeralResource::Request* req,
                               p::OpenEphemeralResource::Response* resp) override {
    return a::NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  Status RenewEphemeralResource(ServerContext*, const p::RenewEphemeralResource::Request* req,
                                p::RenewEphemeralResource::Response* resp) override {
    return a::NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  Status CloseEphemeralResource(ServerContext*, const p::CloseEphemeralResource::Request* req,
                                p::CloseEphemeralResource::Response* resp) override {
    return a::NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  Status ValidateListResourceConfig(ServerContext*, const p::ValidateListResourceConfig::Request* req,
                                    p::ValidateListResourceConfig::Response* resp) override {
    return a::NoSuchType(resp, "list resource", req->type_name());
  }
  Status PlanAction(ServerContext*, const p::PlanAction::Request* req,
                    p::PlanAction::Response* resp) override {
    // The plan request carries the name in action_type, whereas ValidateActionConfig below reads
    // type_name.
    return a::NoSuchType(resp, "action", req->action_type());
  }
  Status ValidateActionConfig(ServerContext*, const p::ValidateActionConfig::Request* req,
                              p::ValidateActionConfig::Response* resp) override {
    return a::NoSuchType(resp, "action", req->type_name());
  }
  // The messages are named ValidateStateStore, without the Config suffix of the method, so the
  // signature must keep that difference to override the generated one.
  Status ValidateStateStoreConfig(ServerContext*, const p::ValidateStateStore::Request* req,
                                  p::ValidateStateStore::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status ConfigureStateStore(ServerContext*, const p::ConfigureStateStore::Request* req,
                             p::ConfigureStateStore::Response* resp) override {
    return a::NoSuchType(resp, "state store", req->type_name());
  }
  Status LockState(ServerContext*, const p::LockState::Request* req, p::LockState::Response* resp) override {
    // Locking reports an unknown state store before any lock identifier is produced, so there is
    // never a lock for UnlockState to release.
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
  // Shared so that whoever made the server may keep using it next to the service; it is set once
  // and not replaced.
  std::shared_ptr<ProviderServer> server_;
};

}  // namespace

// Hands out the generated base type because the class itself is visible only in this file.
std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<ProviderServer> server) {
  return std::make_unique<ProviderService>(std::move(server));
}

std::unique_ptr<p::Provider::Service> NewService(std::shared_ptr<Provider> provider,
                                                 plugin::log::Logger logger) {
  // The Server wrapper turns a framework provider into the ProviderServer form that the other
  // overload accepts.
  return NewService(std::make_shared<Server>(std::move(provider), std::move(logger)));
}

std::function<std::unique_ptr<grpc::Service>()> Factory(ProviderFactory make_provider,
                                                        plugin::log::Logger logger) {
  // Nothing is built here: the maker and logger are stored in the returned function, which may
  // therefore outlive the caller's own copies.
  return [make_provider = std::move(make_provider),
          logger = std::move(logger)]() -> std::unique_ptr<grpc::Service> {
    // Each call makes a provider with its own server, so two services from one factory share no
    // server. The logger is copied because the lambda is not mutable and may be called again.
    return NewService(make_provider(), logger);
  };
}

}  // namespace fw::proto6
