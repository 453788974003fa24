#include "plugin/server/provider_server.h"

#include <cctype>

namespace plugin::server {

MoveResourceStateResult ProviderServer::MoveResourceState(const MoveResourceStateCall& call) {
  MoveResourceStateResult out;
  out.diagnostics = TypeNotFound("resource", call.target_type_name);
  return out;
}

tf::Diagnostics TypeNotFound(const std::string& what, const std::string& name) {
  std::string title = what;
  if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  tf::Diagnostics d;
  d.add_error(title + " Type Not Found", "The " + what + " type \"" + name + "\" is not supported by this provider.");
  return d;
}

}  // namespace plugin::server
