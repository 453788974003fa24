#include "brackenfold/freeipa/provider_data.h"

#include <cxxabi.h>

#include <cstdlib>

namespace brackenfold {

namespace {

std::string Demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

void ConfigureClient(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp, ClientPtr* client,
                     std::shared_ptr<freeipa::MemberClaims>* claims) {
  if (!req.provider_data.has_value()) return;
  if (const auto* c = std::any_cast<ClientPtr>(&req.provider_data)) {
    *client = *c;
    return;
  }
  if (const auto* data = std::any_cast<ResourceData>(&req.provider_data)) {
    *client = data->client;
    if (claims) *claims = data->claims;
    return;
  }
  resp.diagnostics.add_error("Unexpected Resource Configure Type",
                             "Expected " + Demangled(typeid(ClientPtr)) + ", got: " +
                                 Demangled(req.provider_data.type()) +
                                 ". Please report this issue to the provider developers.");
}

bool HaveClient(const ClientPtr& client, tf::Diagnostics& diags) {
  if (client) return true;
  diags.add_error("Unconfigured Provider",
                  "The provider was not configured before this operation. Please report this issue to the "
                  "provider developers.");
  return false;
}

}  // namespace brackenfold
