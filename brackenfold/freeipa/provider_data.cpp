/*
 * Carries the provider's result to the resources and data sources. ConfigureClient unpacks what
 * the provider's Configure stored into a ResourceData, without failing when there is no client
 * yet; HaveClient is the later check that turns a missing client into an error. Both the
 * provider's warning and that error take their wording from SettingsNotKnownText.
 */
#include "brackenfold/freeipa/provider_data.h"

#include <cxxabi.h>

#include <cstdlib>

namespace brackenfold {

namespace {

// __cxa_demangle returns a malloc'ed buffer, hence std::free, which also accepts the null of a
// failed call. On failure the raw type name is used.
std::string Demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

std::string SettingsNotKnownText(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // For host, username and password the separators are "", ", " and " and ", giving "host,
    // username and password". Both callers pass at least one name.
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return names.size() == 1 ? "The provider setting " + list + " is not known until apply"
                           : "The provider settings " + list + " are not known until apply";
}

// The pointer form of any_cast gives null on another type instead of throwing, so the forms can be
// tried in turn.
void ConfigureClient(const fw::ConfigureRequest& req, fw::ConfigureResponse& resp, ResourceData* handed) {
  if (!req.provider_data.has_value()) return;
  if (const auto* c = std::any_cast<ClientPtr>(&req.provider_data)) {
    *handed = ResourceData{*c, nullptr, {}};
    return;
  }
  if (const auto* data = std::any_cast<ResourceData>(&req.provider_data)) {
    *handed = *data;
    return;
  }
  resp.diagnostics.add_error("Unexpected Resource Configure Type",
                             "Expected " + Demangled(typeid(ClientPtr)) + ", got: " +
                                 Demangled(req.provider_data.type()) +
                                 ". Please report this issue to the provider developers.");
}

// A client decides first. Without one, recorded names mean the user can act, and only their
// absence is reported as a fault of the provider.
bool HaveClient(const ResourceData& handed, tf::Diagnostics& diags) {
  if (handed.client) return true;
  if (!handed.settings_not_known.empty()) {
    const bool one = handed.settings_not_known.size() == 1;
    diags.add_error(
        "FreeIPA Settings Not Known Yet",
        SettingsNotKnownText(handed.settings_not_known) +
            " (taken from another resource, or from a secret store), so nothing can be read from FreeIPA before "
            "then. Apply what " + (one ? "it is" : "they are") + " taken from first (terraform apply "
            "-target=ADDRESS), or give " + (one ? "it a value" : "them values") + " known when planning. A data "
            "source can instead be read at apply: make it depend on that resource (depends_on). An object "
            "already in the state can be planned without reading it (-refresh=false).");
    return false;
  }
  diags.add_error("Unconfigured Provider",
                  "The provider was not configured before this operation. Please report this issue to the "
                  "provider developers.");
  return false;
}

}  // namespace brackenfold
