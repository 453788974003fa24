/*
 * Keeps resource types and data-source types in two separate maps, so one name may be claimed once
 * in each. Lookups report an unknown type with a null pointer or nullopt.
 */
#include "plugin/mux/routes.h"

namespace mux {

bool Routes::ClaimResource(const std::string& type_name, size_t server,
                           const plugin::server::ServerCapabilities& capabilities, tf::Diagnostics& diagnostics) {
  // try_emplace leaves an existing entry untouched, so the first server's index and capabilities
  // survive a refused claim.
  if (!resources_.try_emplace(type_name, ResourceRoute{server, capabilities}).second) {
    diagnostics.add(DuplicateType(TypeKind::kResource, type_name));
    return false;
  }
  return true;
}

bool Routes::ClaimDataSource(const std::string& type_name, size_t server, tf::Diagnostics& diagnostics) {
  if (!data_sources_.try_emplace(type_name, server).second) {
    diagnostics.add(DuplicateType(TypeKind::kDataSource, type_name));
    return false;
  }
  return true;
}

// The pointer leads into the map, so it must not be used after this object is assigned anew or
// destroyed.
const ResourceRoute* Routes::Resource(const std::string& type_name) const {
  auto found = resources_.find(type_name);
  return found == resources_.end() ? nullptr : &found->second;
}

std::optional<size_t> Routes::DataSource(const std::string& type_name) const {
  auto found = data_sources_.find(type_name);
  if (found == data_sources_.end()) return std::nullopt;
  return found->second;
}

}  // namespace mux
