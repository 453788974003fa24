/*
 * Merges what several provider servers declare into one answer and forwards each typed request to
 * the server that owns the type. Schema and metadata calls ask the servers in order and rebuild
 * the routes; a routed call that finds discovery not yet done builds them from metadata first. A
 * route is looked up under the mutex, but the lock is released before Forward makes the call, so
 * routed calls can run side by side. Routes hold indexes into servers_, which is filled in the
 * constructor and not changed afterwards.
 */
#include "plugin/mux/server.h"

#include <type_traits>
#include <utility>

#include "plugin/mux/destroy_plan.h"

namespace mux {

using plugin::server::ProviderServer;
using plugin::server::ServerCapabilities;
namespace ps = plugin::server;

namespace {

// Whatever the servers behind it can do, the multiplexer can route it or
// answer it itself.
constexpr ServerCapabilities kCapabilities{
    .plan_destroy = true,
    .get_provider_schema_optional = true,
    .move_resource_state = true,
    .generate_resource_config = true,
};

// Keeps the first schema; a later one that differs is reported.
void MergeProviderLevelSchema(std::optional<ps::Schema>& kept, const std::optional<ps::Schema>& next,
                              tf::Diagnostic (*differing)(const std::string&), tf::Diagnostics& diagnostics) {
  if (!next) return;
  if (!kept) {
    kept = next;
    return;
  }
  // Sorted copies are compared so that a mere difference in attribute order passes, while kept
  // stays as its server declared it. A third server is compared with the schema kept first, not
  // with the second server's.
  const ps::Schema first = kept->SortedByName();
  const ps::Schema later = next->SortedByName();
  if (first != later) diagnostics.add(differing(ps::SchemaDifference(first, later)));
}

// The answer to a routed call that never reached a server.
template <class Result>
Result Failed(tf::Diagnostics diagnostics) {
  // Some calls return tf::Diagnostics itself, others a struct with a diagnostics member whose
  // remaining fields stay at their defaults here. The if constexpr keeps the member access from
  // being compiled for the first kind.
  if constexpr (std::is_same_v<Result, tf::Diagnostics>) {
    return diagnostics;
  } else {
    Result result;
    result.diagnostics = std::move(diagnostics);
    return result;
  }
}

// Result is taken from what call returns, so a failure and a forwarded answer have the same type.
// The route comes by value so that its failure can be moved out.
template <class Route, class Call>
auto Forward(Route route, Call&& call) {
  using Result = std::invoke_result_t<Call, ProviderServer&>;
  if (route.server == nullptr) return Failed<Result>(std::move(route.failure));
  return std::forward<Call>(call)(*route.server);
}

}  // namespace

Server::Server(const std::vector<ServerFactory>& factories) {
  servers_.reserve(factories.size());
  for (const ServerFactory& factory : factories) servers_.push_back(factory());
}

ps::GetProviderSchemaResult Server::GetProviderSchema() {
  std::lock_guard lock(mutex_);
  ps::GetProviderSchemaResult merged;
  merged.capabilities = kCapabilities;
  // Claims go into a fresh table, so a repeated call does not take its own earlier claims for
  // duplicates.
  Routes routes;
  for (size_t i = 0; i < servers_.size(); ++i) {
    ps::GetProviderSchemaResult got = servers_[i]->GetProviderSchema();
    merged.diagnostics.append(got.diagnostics);
    MergeProviderLevelSchema(merged.provider, got.provider, DifferingProviderSchema, merged.diagnostics);
    MergeProviderLevelSchema(merged.provider_meta, got.provider_meta, DifferingProviderMetaSchema,
                             merged.diagnostics);
    for (auto& [type_name, schema] : got.data_sources) {
      // The claim decides first, so that the merged schema of a type comes from the same server
      // the route leads to.
      if (routes.ClaimDataSource(type_name, i, merged.diagnostics)) {
        merged.data_sources.emplace(type_name, std::move(schema));
      }
    }
    for (auto& [type_name, schema] : got.resources) {
      if (routes.ClaimResource(type_name, i, got.capabilities, merged.diagnostics)) {
        merged.resources.emplace(type_name, std::move(schema));
      }
    }
  }
  routes_ = std::move(routes);
  // The errors in merged go back to this caller and are not copied to discovery_diagnostics_. With
  // no earlier discovery, a type claimed twice is therefore still routed to its first owner.
  discovery_complete_ = true;
  return merged;
}

namespace {

struct MergedMetadata {
  ps::GetMetadataResult result;
  Routes routes;
};

MergedMetadata MergeMetadata(const std::vector<std::shared_ptr<ProviderServer>>& servers) {
  MergedMetadata merged;
  merged.result.capabilities = kCapabilities;
  for (size_t i = 0; i < servers.size(); ++i) {
    ps::GetMetadataResult got = servers[i]->GetMetadata();
    merged.result.diagnostics.append(got.diagnostics);
    for (std::string& type_name : got.data_sources) {
      // The claim copies the name into its map key, so it has to run before the name is moved into
      // the list.
      if (merged.routes.ClaimDataSource(type_name, i, merged.result.diagnostics)) {
        merged.result.data_sources.push_back(std::move(type_name));
      }
    }
    for (std::string& type_name : got.resources) {
      if (merged.routes.ClaimResource(type_name, i, got.capabilities, merged.result.diagnostics)) {
        merged.result.resources.push_back(std::move(type_name));
      }
    }
  }
  return merged;
}

}  // namespace

ps::GetMetadataResult Server::GetMetadata() {
  std::lock_guard lock(mutex_);
  MergedMetadata merged = MergeMetadata(servers_);
  // The routes are filled, but discovery is left to the first routed call.
  routes_ = std::move(merged.routes);
  return std::move(merged.result);
}

// The caller must hold mutex_, which is not recursive and so is not locked again here. The
// diagnostics are stored because later routed calls are answered with them if they hold an error;
// discovery is not repeated.
void Server::DiscoverLocked() {
  MergedMetadata merged = MergeMetadata(servers_);
  routes_ = std::move(merged.routes);
  discovery_diagnostics_ = std::move(merged.result.diagnostics);
  discovery_complete_ = true;
}

Server::Route Server::RouteResource(const std::string& type_name) {
  std::lock_guard lock(mutex_);
  if (!discovery_complete_) DiscoverLocked();
  // Checked before the lookup, so one duplicate type also fails requests for other types. The
  // failure is a copy, as the stored diagnostics must serve later calls too.
  if (discovery_diagnostics_.has_error()) return Route{.failure = discovery_diagnostics_};
  const ResourceRoute* route = routes_.Resource(type_name);
  if (route == nullptr) {
    Route missing;
    missing.failure.add(MissingType(TypeKind::kResource, type_name));
    return missing;
  }
  // The pointer is borrowed from servers_ and holds as long as the multiplexer lives. The
  // capabilities are copied because route points into routes_, which another call may replace once
  // the lock is released.
  return Route{.server = servers_[route->server].get(), .capabilities = route->capabilities};
}

Server::Route Server::RouteDataSource(const std::string& type_name) {
  std::lock_guard lock(mutex_);
  if (!discovery_complete_) DiscoverLocked();
  if (discovery_diagnostics_.has_error()) return Route{.failure = discovery_diagnostics_};
  const std::optional<size_t> server = routes_.DataSource(type_name);
  if (!server) {
    Route missing;
    missing.failure.add(MissingType(TypeKind::kDataSource, type_name));
    return missing;
  }
  return Route{.server = servers_[*server].get()};
}

ps::ValidateProviderConfigResult Server::ValidateProviderConfig(const ps::OptionalValue& config) {
  // Each server may fill in defaults of its own; Terraform is handed back
  // the configuration as written, so no server's filling wins.
  ps::ValidateProviderConfigResult result{.prepared_config = config};
  // The servers are all asked, even after one reports an error, and just their diagnostics are
  // kept.
  for (const auto& server : servers_) result.diagnostics.append(server->ValidateProviderConfig(config).diagnostics);
  return result;
}

tf::Diagnostics Server::ConfigureProvider(const std::string& terraform_version, const ps::OptionalValue& config) {
  // A server after one that failed is left unconfigured.
  tf::Diagnostics all;
  for (const auto& server : servers_) {
    for (const tf::Diagnostic& diagnostic : server->ConfigureProvider(terraform_version, config)) {
      all.add(diagnostic);
      // The rest of the failing server's diagnostics is dropped too: warning, error, warning
      // yields the first two.
      if (diagnostic.severity == tf::Severity::kError) return all;
    }
  }
  return all;
}

std::string Server::StopProvider() {
  std::string errors;
  for (const auto& server : servers_) {
    std::string error = server->StopProvider();
    if (error.empty()) continue;
    if (!errors.empty()) errors += "\n";
    errors += error;
  }
  return errors;
}

tf::Diagnostics Server::ValidateResourceConfig(const std::string& type_name, const ps::OptionalValue& config) {
  return Forward(RouteResource(type_name),
                 [&](ProviderServer& server) { return server.ValidateResourceConfig(type_name, config); });
}

tf::Diagnostics Server::ValidateDataSourceConfig(const std::string& type_name, const ps::OptionalValue& config) {
  return Forward(RouteDataSource(type_name),
                 [&](ProviderServer& server) { return server.ValidateDataSourceConfig(type_name, config); });
}

ps::PlanResourceChangeResult Server::PlanResourceChange(const ps::PlanResourceChangeCall& call) {
  Route route = RouteResource(call.type_name);
  // With no server this block is skipped and Forward returns the failure, so an unknown type is
  // reported even for a destroy.
  if (route.server != nullptr && !route.capabilities.plan_destroy) {
    // A server that does not plan destroys is not asked: the plan of a
    // destroy is the null proposed state.
    if (!call.proposed_new_state) return ps::PlanResourceChangeResult{.planned_private = call.prior_private};
    auto is_null = IsNullValue(*call.proposed_new_state);
    // is_null is a result, not a bool: the ! asks whether it holds an error, and *is_null below
    // reads the answer.
    if (!is_null) {
      ps::PlanResourceChangeResult failed;
      failed.diagnostics.add_error("unable to determine if request is destroy plan", is_null.error().text);
      return failed;
    }
    if (*is_null) {
      // The null goes back in the encoding it came in, and the private data is passed on
      // unchanged.
      return ps::PlanResourceChangeResult{.planned_state = call.proposed_new_state,
                                          .planned_private = call.prior_private};
    }
  }
  return Forward(std::move(route), [&](ProviderServer& server) { return server.PlanResourceChange(call); });
}

ps::ApplyResourceChangeResult Server::ApplyResourceChange(const ps::ApplyResourceChangeCall& call) {
  return Forward(RouteResource(call.type_name),
                 [&](ProviderServer& server) { return server.ApplyResourceChange(call); });
}

ps::ReadResourceResult Server::ReadResource(const ps::ReadResourceCall& call) {
  return Forward(RouteResource(call.type_name), [&](ProviderServer& server) { return server.ReadResource(call); });
}

ps::ImportResourceStateResult Server::ImportResourceState(const std::string& type_name, const std::string& id) {
  return Forward(RouteResource(type_name),
                 [&](ProviderServer& server) { return server.ImportResourceState(type_name, id); });
}

ps::UpgradeResourceStateResult Server::UpgradeResourceState(const ps::UpgradeResourceStateCall& call) {
  return Forward(RouteResource(call.type_name),
                 [&](ProviderServer& server) { return server.UpgradeResourceState(call); });
}

ps::ReadDataSourceResult Server::ReadDataSource(const std::string& type_name, const ps::OptionalValue& config) {
  return Forward(RouteDataSource(type_name),
                 [&](ProviderServer& server) { return server.ReadDataSource(type_name, config); });
}

ps::MoveResourceStateResult Server::MoveResourceState(const ps::MoveResourceStateCall& call) {
  // Routed by the target type; the source type may be one that none of the servers declares.
  return Forward(RouteResource(call.target_type_name),
                 [&](ProviderServer& server) { return server.MoveResourceState(call); });
}

ServerFactory NewFactory(const std::vector<ServerFactory>& factories) {
  auto server = std::make_shared<Server>(factories);
  return [server] { return server; };
}

}  // namespace mux
