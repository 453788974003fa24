// How resources and data sources receive the provider's Client.
#pragma once

#include <memory>

#include "freeipa/client.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

// What the provider hands over as resource and data-source data.
using ClientPtr = std::shared_ptr<freeipa::Client>;

// The Configure operation every type shares: no data leaves `client` empty
// (the provider is not configured yet), a Client is kept, anything else is
// "Unexpected Resource Configure Type".
void ConfigureClient(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp, ClientPtr* client);

// For operations that talk to the server: false, with an error, while no
// client has been handed over.
bool HaveClient(const ClientPtr& client, tf::Diagnostics& diags);

}  // namespace brackenfold
