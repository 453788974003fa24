/*
 * Serves the schema, metadata, configure and stop calls, and holds the state that calls share. The
 * first call that needs the registry builds it, once: the schemas, object types and diagnostics of
 * the provider and its resources and data sources. A call for one type looks up its entry, decodes
 * protocol values against the entry's type, and gets a new object configured with the stored
 * provider data. ConfigureProvider replaces that data under a lock and StopProvider raises a flag
 * that contexts point to, so calls may overlap.
 */
#include "plugin/framework/server.h"

#include "plugin/framework/internal/server_state.h"
#include "plugin/framework/wire_schema.h"
#include "plugin/value/json_codec.h"
#include "plugin/value/msgpack_codec.h"

namespace fw {

namespace {

constexpr const char* kProviderIssue =
    " This is always an issue with the provider and should be reported to the provider developers.";

std::string LowerKind(Data::Kind kind) {
  switch (kind) {
    case Data::Kind::kConfiguration:
      return "configuration";
    case Data::Kind::kPlan:
      return "plan";
    case Data::Kind::kState:
      return "state";
  }
  return "";
}

// Names and schemas of one kind of object (resources or data sources).
template <class Factory, class Entry>
void RegisterTypes(const std::vector<Factory>& factories, const Context& ctx,
                   const std::string& provider_type, SchemaOwner owner, const char* what, const char* title,
                   std::map<std::string, Entry>& entries, std::vector<std::string>& names,
                   tf::Diagnostics& diags, tf::Diagnostics& naming) {
  // Each naming problem goes into two lists: naming is what GetMetadata reports, diags what
  // GetProviderSchema reports. The copy into naming comes first because the second call moves the
  // strings away.
  auto naming_error = [&](std::string summary, std::string detail) {
    naming.add_error(summary, detail);
    diags.add_error(std::move(summary), std::move(detail));
  };
  for (const auto& factory : factories) {
    // An empty factory is treated like one that returns null, so neither is called through.
    auto object = factory ? factory() : nullptr;
    if (!object) {
      naming_error(std::string(title) + " Type Name Missing",
                   std::string("A ") + what + " factory returned no object." + kProviderIssue);
      continue;
    }
    MetadataResponse meta;
    object->Metadata(ctx, MetadataRequest{provider_type}, meta);
    if (meta.type_name.empty()) {
      naming_error(
          std::string(title) + " Type Name Missing",
          std::string("A ") + what + " Metadata method did not return a type name." + kProviderIssue);
      continue;
    }
    // The first object with a name wins. If two factories both return "p_r", the first keeps its
    // entry and the second is reported without its Schema being asked for.
    if (entries.count(meta.type_name) > 0) {
      naming_error(std::string("Duplicate ") + title + " Type Defined",
                   "The " + meta.type_name + " " + what + " type name was returned for multiple " + what +
                       "s. Type names must be unique." + kProviderIssue);
      continue;
    }
    SchemaResponse schema;
    object->Schema(ctx, schema);
    if (owner != SchemaOwner::kResource) schema.schema.version = 0;  // only resources have versions
    schema.diagnostics.append(CheckSchema(schema.schema, owner));
    diags.append(schema.diagnostics);
    // Taken before the schema is moved into the entry below. The entry is stored even when its
    // schema has errors, so that a lookup reports those errors instead of an unknown type.
    tf::Type type = schema.schema.ObjectType();
    entries.emplace(meta.type_name,
                    Entry{factory, std::move(schema.schema), std::move(type), schema.diagnostics});
    // Names keep the order of the factories, while the map sorts its entries by name.
    names.push_back(meta.type_name);
  }
}

}  // namespace

// The context points at the stopped flag instead of copying it, which is how a running call
// notices a later StopProvider. It must therefore not outlive this State.
Context Server::State::Ctx(std::string_view rpc, std::string_view type_name) const {
  plugin::log::Logger l = type_name.empty() ? logger.With({{"tf_rpc", rpc}})
                                            : logger.With({{"tf_rpc", rpc}, {"tf_resource_type", type_name}});
  return Context(std::move(l), &stopped);
}

// Concurrent first callers wait in call_once until the registry is complete. Nothing changes it
// afterwards, so the reference is read without a lock, and pointers into its maps stay valid as
// long as the State does. The log context says GetProviderSchema whichever call came first.
const Registry& Server::State::registry() {
  std::call_once(registry_once_, [this] {
    Context ctx = Ctx("GetProviderSchema");
    Registry& r = registry_;
    ProviderMetadataResponse meta;
    provider->Metadata(ctx, meta);
    // Must be set before RegisterTypes runs, which hands it to each object's Metadata call.
    r.provider_type_name = meta.type_name;

    SchemaResponse schema;
    provider->Schema(ctx, schema);
    r.provider_diagnostics = schema.diagnostics;
    r.provider_diagnostics.append(CheckSchema(schema.schema, SchemaOwner::kProvider));
    r.provider_schema = std::move(schema.schema);
    r.provider_schema.version = 0;
    r.provider_type = r.provider_schema.ObjectType();

    RegisterTypes(provider->Resources(ctx), ctx, r.provider_type_name, SchemaOwner::kResource, "resource",
                  "Resource", r.resources, r.resource_names, r.resource_diagnostics, r.naming_diagnostics);
    RegisterTypes(provider->DataSources(ctx), ctx, r.provider_type_name, SchemaOwner::kDataSource,
                  "data source", "Data Source", r.data_sources, r.data_source_names,
                  r.data_source_diagnostics, r.naming_diagnostics);
  });
  return registry_;
}

// Returns null exactly when diags has received an error here: an unknown name or a schema with
// errors. Schema warnings are passed on with a usable entry, so they show up in each call for that
// type.
const ResourceType* Server::State::LookupResource(const std::string& name, tf::Diagnostics& diags) {
  const Registry& r = registry();
  auto it = r.resources.find(name);
  if (it == r.resources.end()) {
    diags.append(TypeNotFound("resource", name));
    return nullptr;
  }
  diags.append(it->second.schema_diagnostics);
  return it->second.schema_diagnostics.has_error() ? nullptr : &it->second;
}

const DataSourceType* Server::State::LookupDataSource(const std::string& name, tf::Diagnostics& diags) {
  const Registry& r = registry();
  auto it = r.data_sources.find(name);
  if (it == r.data_sources.end()) {
    diags.append(TypeNotFound("data source", name));
    return nullptr;
  }
  diags.append(it->second.schema_diagnostics);
  return it->second.schema_diagnostics.has_error() ? nullptr : &it->second;
}

// Returns a copy, so the caller can go on using it after the lock is released while another call
// replaces the stored data.
ProviderData Server::State::provider_data() const {
  std::lock_guard lock(data_mutex_);
  return data_;
}

void Server::State::set_provider_data(ProviderData data) {
  std::lock_guard lock(data_mutex_);
  data_ = std::move(data);
}

// Builds a new object for each call and configures it before anyone uses it. Null means the reason
// is already in diags; otherwise the caller owns the object.
std::unique_ptr<Resource> Server::State::NewResource(const ResourceType& type, const Context& ctx,
                                                     tf::Diagnostics& diags) {
  std::unique_ptr<Resource> resource = type.factory();
  if (!resource) {
    diags.add_error("Resource Type Not Found",
                    std::string("The resource factory returned no object.") + kProviderIssue);
    return nullptr;
  }
  ConfigureResponse resp;
  resource->Configure(ctx, ConfigureRequest{provider_data().resources}, resp);
  diags.append(resp.diagnostics);
  // Tests the response alone, so errors that were already in diags do not decide whether this
  // object is usable.
  if (resp.diagnostics.has_error()) return nullptr;
  return resource;
}

// The same steps as NewResource, but with the data source half of the provider data.
std::unique_ptr<DataSource> Server::State::NewDataSource(const DataSourceType& type, const Context& ctx,
                                                         tf::Diagnostics& diags) {
  std::unique_ptr<DataSource> source = type.factory();
  if (!source) {
    diags.add_error("Data Source Type Not Found",
                    std::string("The data source factory returned no object.") + kProviderIssue);
    return nullptr;
  }
  ConfigureResponse resp;
  source->Configure(ctx, ConfigureRequest{provider_data().data_sources}, resp);
  diags.append(resp.diagnostics);
  if (resp.diagnostics.has_error()) return nullptr;
  return source;
}

// An absent value, or one with both encodings empty, becomes a null Data without an error; msgpack
// is preferred when both are filled. A failed conversion also yields a null Data, so callers must
// check diags before they read meaning into a null.
Data DecodeValue(const OptionalValue& dv, const tf::Type& type, Data::Kind kind, tf::Diagnostics& diags) {
  if (!dv || (dv->msgpack.empty() && dv->json.empty())) return Data(kind, type);
  auto v = !dv->msgpack.empty() ? tf::DecodeMsgpack(dv->msgpack, type) : tf::DecodeJson(dv->json, type);
  if (!v.ok()) {
    diags.add_error(
        "Unable to Convert " + KindTitle(kind),
        "An unexpected error was encountered when converting the " + LowerKind(kind) +
            " from the protocol type. This is always an issue in the provider and should be reported "
            "to the provider developers.\n\nPlease report this to the provider developer:\n\n"
            "Unable to unmarshal DynamicValue: " +
            v.error().to_string());
    return Data(kind, type);
  }
  return Data(kind, type, std::move(*v));
}

// Writes msgpack and leaves the json half empty. On failure the result is nullopt, which differs
// from an encoded null value.
OptionalValue EncodeValue(const tf::Value& v, const tf::Type& type, Data::Kind kind, tf::Diagnostics& diags) {
  auto bytes = tf::EncodeMsgpack(v, type);
  if (!bytes.ok()) {
    diags.add_error(
        "Unable to Convert " + KindTitle(kind),
        "An unexpected error was encountered when converting the " + LowerKind(kind) +
            " to the protocol type. This is always an issue in the provider and should be reported to "
            "the provider developers.\n\nPlease report this to the provider developer:\n\n" +
            bytes.error().to_string());
    return std::nullopt;
  }
  return DynamicValue{std::move(*bytes), {}};
}

Server::Server(std::shared_ptr<Provider> provider, plugin::log::Logger logger)
    : state_(std::make_unique<State>(std::move(provider), std::move(logger))) {}

Server::~Server() = default;

// Works in stages: provider, resources, data sources. An error ends the call at its stage, so a
// resource error leaves the provider schema in the result but no resources; warnings let it go on.
GetProviderSchemaResult Server::GetProviderSchema() {
  GetProviderSchemaResult out;
  const Registry& r = state_->registry();
  out.diagnostics.append(r.provider_diagnostics);
  if (out.diagnostics.has_error()) return out;
  out.provider = WireSchema(r.provider_schema);

  out.diagnostics.append(r.resource_diagnostics);
  if (out.diagnostics.has_error()) return out;
  for (const auto& [name, entry] : r.resources) out.resources.emplace(name, WireSchema(entry.schema));

  out.diagnostics.append(r.data_source_diagnostics);
  if (out.diagnostics.has_error()) return out;
  for (const auto& [name, entry] : r.data_sources) out.data_sources.emplace(name, WireSchema(entry.schema));
  return out;
}

// Reports naming errors only. A type whose schema has errors is still listed here, and those
// errors come out in GetProviderSchema or when the type is used.
GetMetadataResult Server::GetMetadata() {
  GetMetadataResult out;
  const Registry& r = state_->registry();
  out.resources = r.resource_names;
  out.data_sources = r.data_source_names;
  out.diagnostics = r.naming_diagnostics;
  return out;
}

tf::Diagnostics Server::ConfigureProvider(const std::string& terraform_version, const OptionalValue& config) {
  tf::Diagnostics diags;
  const Registry& r = state_->registry();
  Data data = DecodeValue(config, r.provider_type, Data::Kind::kConfiguration, diags);
  // A configuration that does not decode never reaches the provider, and the data from an earlier
  // configuration stays in place.
  if (diags.has_error()) return diags;
  ProviderConfigureRequest req{terraform_version, std::move(data)};
  ProviderConfigureResponse resp;
  state_->provider->Configure(state_->Ctx("ConfigureProvider"), req, resp);
  diags.append(resp.diagnostics);
  // Kept whatever the outcome: the host stops after a failed configuration.
  state_->set_provider_data(ProviderData{std::move(resp.resource_data), std::move(resp.data_source_data)});
  return diags;
}

std::string Server::StopProvider() {
  // Raised before the provider's Stop, so running calls can already see it there. Relaxed order is
  // enough because the flag publishes no other data.
  state_->stopped.store(true, std::memory_order_relaxed);
  state_->provider->Stop(state_->Ctx("StopProvider"));
  return {};
}

}  // namespace fw
