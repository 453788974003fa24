// How resources and data sources receive the provider's Client.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/member_claims.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

// What the provider hands over as data-source data.
using ClientPtr = std::shared_ptr<freeipa::Client>;

// What the provider hands over as resource data: the client, and the
// members this process's membership resources claimed. While Terraform
// does not know some settings (until apply) it hands over no client but
// their names, to both resources and data sources.
struct ResourceData {
  ClientPtr client;
  std::shared_ptr<freeipa::MemberClaims> claims;
  std::vector<std::string> settings_not_known;
};

// "The provider setting password is not known until apply", or "settings
// host and password are", for the names given.
std::string SettingsNotKnownText(const std::vector<std::string>& names);

// The Configure operation every type shares: no data leaves `handed` empty
// (the provider is not configured yet), a Client or a ResourceData is kept,
// anything else is "Unexpected Resource Configure Type".
void ConfigureClient(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp, ResourceData* handed);

// For operations that talk to the server: false, with an error, while no
// client has been handed over; the error names the settings not known yet.
bool HaveClient(const ResourceData& handed, tf::Diagnostics& diags);

}  // namespace brackenfold
