/*
 * Supplies the default answer to a state move, which is a refusal, and the shared diagnostic for
 * an unknown type that it is built from.
 */
#include "plugin/server/provider_server.h"

#include <cctype>

#include "plugin/value/go_text.h"

namespace plugin::server {

MoveResourceStateResult ProviderServer::MoveResourceState(const MoveResourceStateCall& call) {
  return MoveResourceStateResult{std::nullopt, TypeNotFound("movable resource", call.target_type_name)};
}

tf::Diagnostics TypeNotFound(const std::string& what, const std::string& name) {
  std::string title = what;
  for (size_t i = 0; i < title.size(); ++i) {
    // Capitalizes each word: in "movable resource" the letters at 0 and 8. The unsigned char cast
    // matters because toupper is undefined for negative values.
    if (i == 0 || title[i - 1] == ' ')
      title[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[i])));
  }
  tf::Diagnostics diags;
  diags.add_error(title + " Type Not Found",
                  "No " + what + " type named " + tf::GoQuote(name) + " was found in the provider.");
  return diags;
}

}  // namespace plugin::server
