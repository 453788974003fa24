// The RPCs that protocols 5 and 6 name alike, over either generated service
// base. Their message types are read off the base's own method, so one
// template serves both; each adapter adds only the RPCs it names differently.
#pragma once

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <memory>
#include <utility>

#include "plugin/server/internal/proto_handlers.h"
#include "plugin/server/provider_server.h"

namespace plugin::server::adapter {

// Declared but not defined, so naming anything other than a handler of the shape below is a
// compile error.
template <class Method>
struct RpcTypes;
// Takes the message types out of the type of a handler's member pointer. For ReadResource on the
// protocol 5 base, Req is tfplugin5::ReadResource::Request. The const belongs to the pattern, so
// Req comes out without it.
template <class Service, class Req, class Resp>
struct RpcTypes<grpc::Status (Service::*)(grpc::ServerContext*, const Req*, Resp*)> {
  using Request = Req;
  using Response = Resp;
};
// Method is the member pointer itself, not its type. The handler must not be overloaded in Base,
// or the pointer's type could not be deduced.
template <auto Method>
using RequestOf = typename RpcTypes<decltype(Method)>::Request;
template <auto Method>
using ResponseOf = typename RpcTypes<decltype(Method)>::Response;

// Base is a generated service class. The signatures below are formed and their override checked
// when the class is instantiated, so Base must declare each of these RPCs under the same name; one
// that only a single protocol has belongs in that protocol's adapter.
template <class Base>
class CommonService : public Base {
 public:
  explicit CommonService(std::shared_ptr<ProviderServer> server) : server_(std::move(server)) {}

  grpc::Status GetMetadata(grpc::ServerContext*, const RequestOf<&Base::GetMetadata>*,
                           ResponseOf<&Base::GetMetadata>* resp) override {
    // The adapter:: prefix is needed here and in the forwarding methods below. Inside the class
    // the bare name finds the member function, which hides the free function of the same name.
    return adapter::GetMetadata(*server_, resp);
  }
  grpc::Status UpgradeResourceState(grpc::ServerContext*, const RequestOf<&Base::UpgradeResourceState>* req,
                                    ResponseOf<&Base::UpgradeResourceState>* resp) override {
    return adapter::UpgradeResourceState(*server_, *req, resp);
  }
  grpc::Status ReadResource(grpc::ServerContext*, const RequestOf<&Base::ReadResource>* req,
                            ResponseOf<&Base::ReadResource>* resp) override {
    return adapter::ReadResource(*server_, *req, resp);
  }
  grpc::Status PlanResourceChange(grpc::ServerContext*, const RequestOf<&Base::PlanResourceChange>* req,
                                  ResponseOf<&Base::PlanResourceChange>* resp) override {
    return adapter::PlanResourceChange(*server_, *req, resp);
  }
  grpc::Status ApplyResourceChange(grpc::ServerContext*, const RequestOf<&Base::ApplyResourceChange>* req,
                                   ResponseOf<&Base::ApplyResourceChange>* resp) override {
    return adapter::ApplyResourceChange(*server_, *req, resp);
  }
  grpc::Status ImportResourceState(grpc::ServerContext*, const RequestOf<&Base::ImportResourceState>* req,
                                   ResponseOf<&Base::ImportResourceState>* resp) override {
    return adapter::ImportResourceState(*server_, *req, resp);
  }
  grpc::Status ReadDataSource(grpc::ServerContext*, const RequestOf<&Base::ReadDataSource>* req,
                              ResponseOf<&Base::ReadDataSource>* resp) override {
    return adapter::ReadDataSource(*server_, *req, resp);
  }

  // Forwarded rather than refused here, because a server may override the move. ProviderServer's
  // default answers that the target type was not found.
  grpc::Status MoveResourceState(grpc::ServerContext*, const RequestOf<&Base::MoveResourceState>* req,
                                 ResponseOf<&Base::MoveResourceState>* resp) override {
    return adapter::MoveResourceState(*server_, *req, resp);
  }

  // Kinds of objects the server layer does not carry: empty lists, or no such type.
  grpc::Status GetResourceIdentitySchemas(grpc::ServerContext*,
                                          const RequestOf<&Base::GetResourceIdentitySchemas>*,
                                          ResponseOf<&Base::GetResourceIdentitySchemas>*) override {
    // The response is left untouched: a new message has no entries, so OK on its own means an
    // empty list. The request is not read either, so it may be null.
    return grpc::Status::OK;
  }
  grpc::Status GetFunctions(grpc::ServerContext*, const RequestOf<&Base::GetFunctions>*,
                            ResponseOf<&Base::GetFunctions>*) override {
    return grpc::Status::OK;
  }
  grpc::Status CallFunction(grpc::ServerContext*, const RequestOf<&Base::CallFunction>* req,
                            ResponseOf<&Base::CallFunction>* resp) override {
    // This response reports failure in an error field with a single text, not in diagnostics, so
    // NoSuchType does not fit. Summary and detail are joined instead: for the name "f" the text is
    // "Function Not Found: No function named f was found in the provider."
    resp->mutable_error()->set_text("Function Not Found: No function named " + req->name() +
                                    " was found in the provider.");
    return grpc::Status::OK;
  }
  grpc::Status UpgradeResourceIdentity(grpc::ServerContext*, const RequestOf<&Base::UpgradeResourceIdentity>* req,
                                       ResponseOf<&Base::UpgradeResourceIdentity>* resp) override {
    return NoSuchType(resp, "resource identity", req->type_name());
  }
  grpc::Status GenerateResourceConfig(grpc::ServerContext*, const RequestOf<&Base::GenerateResourceConfig>* req,
                                      ResponseOf<&Base::GenerateResourceConfig>* resp) override {
    return NoSuchType(resp, "generated resource", req->type_name());
  }
  grpc::Status ValidateEphemeralResourceConfig(grpc::ServerContext*,
                                               const RequestOf<&Base::ValidateEphemeralResourceConfig>* req,
                                               ResponseOf<&Base::ValidateEphemeralResourceConfig>* resp) override {
    return NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  grpc::Status OpenEphemeralResource(grpc::ServerContext*, const RequestOf<&Base::OpenEphemeralResource>* req,
                                     ResponseOf<&Base::OpenEphemeralResource>* resp) override {
    // The kind is given in lower case, as it stands in the detail, and the summary has it
    // capitalised: for "p_e" the summary is "Ephemeral Resource Type Not Found" and the detail
    // names "p_e". The status is still OK.
    return NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  grpc::Status RenewEphemeralResource(grpc::ServerContext*, const RequestOf<&Base::RenewEphemeralResource>* req,
                                      ResponseOf<&Base::RenewEphemeralResource>* resp) override {
    return NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  grpc::Status CloseEphemeralResource(grpc::ServerContext*, const RequestOf<&Base::CloseEphemeralResource>* req,
                                      ResponseOf<&Base::CloseEphemeralResource>* resp) override {
    return NoSuchType(resp, "ephemeral resource", req->type_name());
  }
  grpc::Status ValidateListResourceConfig(grpc::ServerContext*,
                                          const RequestOf<&Base::ValidateListResourceConfig>* req,
                                          ResponseOf<&Base::ValidateListResourceConfig>* resp) override {
    return NoSuchType(resp, "list resource", req->type_name());
  }
  grpc::Status PlanAction(grpc::ServerContext*, const RequestOf<&Base::PlanAction>* req,
                          ResponseOf<&Base::PlanAction>* resp) override {
    // This request keeps the type in action_type, unlike ValidateActionConfig's, which has
    // type_name.
    return NoSuchType(resp, "action", req->action_type());
  }
  grpc::Status ValidateActionConfig(grpc::ServerContext*, const RequestOf<&Base::ValidateActionConfig>* req,
                                    ResponseOf<&Base::ValidateActionConfig>* resp) override {
    return NoSuchType(resp, "action", req->type_name());
  }

 protected:
  // Gives derived adapters the server for the RPCs they add. The reference must not outlive the
  // service unless something else owns the server.
  ProviderServer& server() { return *server_; }

 private:
  // Shared, so the server lives at least as long as the service. It must not be null, since the
  // forwarding methods dereference it without a check.
  std::shared_ptr<ProviderServer> server_;
};

// What each protocol's Factory returns: the server is made when the
// transport asks for the service, once per process, and its schema reply is
// built from then on, while the transport starts.
template <class Service>
std::function<std::unique_ptr<grpc::Service>()> ServiceFactory(
    std::function<std::shared_ptr<ProviderServer>()> make_server) {
  // Nothing is made until the returned function is called. Each call runs make_server again and
  // wraps its result in a new service.
  return [make_server = std::move(make_server)]() -> std::unique_ptr<grpc::Service> {
    auto service = std::make_unique<Service>(make_server());
    // Called while the pointer still has the concrete type: the caller gets a grpc::Service, which
    // has no such method. Service must therefore offer PrefetchSchema() and a constructor taking
    // the shared server.
    service->PrefetchSchema();
    return service;
  };
}

}  // namespace plugin::server::adapter
