// How resources and data sources receive the provider's Client.
#pragma once

#include <memory>

#include "freeipa/client.h"
#include "freeipa/member_claims.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

// What the provider hands over as data-source data.
using ClientPtr = std::shared_ptr<freeipa::Client>;

// What the provider hands over as resource data: the client, and the
// members this process's membership resources claimed.
struct ResourceData {
  ClientPtr client;
  std::shared_ptr<freeipa::MemberClaims> claims;
};

// The Configure operation every type shares: no data leaves `client` empty
// (the provider is not configured yet), a Client is kept, anything else is
// "Unexpected Resource Configure Type".
// ResourceData hands over its client (and, to `claims` when given, its
// claims); a bare Client hands over no claims.
void ConfigureClient(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp, ClientPtr* client,
                     std::shared_ptr<freeipa::MemberClaims>* claims = nullptr);

// For operations that talk to the server: false, with an error, while no
// client has been handed over.
bool HaveClient(const ClientPtr& client, tf::Diagnostics& diags);

}  // namespace brackenfold
