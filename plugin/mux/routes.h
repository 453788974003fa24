// Which server serves each resource and data-source type. The first server
// to claim a type keeps it; a later claim becomes a duplicate diagnostic.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "plugin/mux/diagnostics.h"
#include "plugin/server/provider_server.h"

namespace mux {

struct ResourceRoute {
  size_t server = 0;
  // What the owning server reported; decides who answers destroy plans.
  plugin::server::ServerCapabilities capabilities;
};

class Routes {
 public:
  bool ClaimResource(const std::string& type_name, size_t server,
                     const plugin::server::ServerCapabilities& capabilities, tf::Diagnostics& diagnostics);
  bool ClaimDataSource(const std::string& type_name, size_t server, tf::Diagnostics& diagnostics);

  const ResourceRoute* Resource(const std::string& type_name) const;
  std::optional<size_t> DataSource(const std::string& type_name) const;

 private:
  std::map<std::string, ResourceRoute> resources_;
  std::map<std::string, size_t> data_sources_;
};

}  // namespace mux
