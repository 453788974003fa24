// Construction, schemas, provider configuration, validation and the calls
// this kind of provider does not serve.
#include "plugin/legacy/server.h"

#include "plugin/legacy/defaults.h"
#include "plugin/legacy/self_check.h"
#include "plugin/legacy/shim.h"
#include "plugin/legacy/validate.h"
#include "plugin/log/sink.h"
#include "plugin/value/go_text.h"

namespace legacy {

namespace server = plugin::server;

namespace {

// Descriptor 2 is standard error. Filling in the logger before options_ is stored lets CallContext
// and ConfigureProvider use text_log without a null test.
ServerOptions WithDefaultLog(ServerOptions options) {
  if (!options.text_log) {
    options.text_log = std::make_shared<plugin::log::TextLogger>(std::make_shared<plugin::log::FdSink>(2),
                                                                 plugin::log::TextLogger::Prefix::kDateTime);
  }
  return options;
}

// With plan_destroy false, Terraform does not ask for a plan before a destroy;
// get_provider_schema_optional lets it use a schema it has cached instead of calling
// GetProviderSchema. move_resource_state false agrees with MoveResourceState, which answers only
// with errors.
server::ServerCapabilities Capabilities() {
  server::ServerCapabilities c;
  c.plan_destroy = false;
  c.get_provider_schema_optional = true;
  c.move_resource_state = false;
  c.generate_resource_config = true;
  return c;
}

}  // namespace

// The schemas are built once, here, so whether a default relaxes a required attribute is decided
// at this moment and not at later calls. Mistakes in the definition do not stop construction; they
// are kept for ValidateProviderConfig to show.
Server::Server(Provider provider, ServerOptions options)
    : provider_(std::move(provider)),
      options_(WithDefaultLog(std::move(options))),
      self_check_problems_(CheckDefinition(provider_)),
      provider_schema_(ProviderWireSchema(provider_)) {
  for (const auto& [name, resource] : provider_.resources) {
    ResourceType rt;
    // Points into the provider_ member, so the entry has to stay in that map as long as types_ is
    // used.
    rt.resource = &resource;
    rt.schema = ResourceWireSchema(resource, provider_.description_kind);
    rt.type = rt.schema.ObjectType();
    types_.emplace(name, std::move(rt));
  }
}

const Server::ResourceType* Server::Lookup(const std::string& type_name, tf::Diagnostics& diags) const {
  auto it = types_.find(type_name);
  if (it != types_.end()) return &it->second;
  diags.add_error("unknown resource type: " + type_name, "");
  return nullptr;
}

// Hands out shared ownership, so a running callback keeps its meta alive even if ConfigureProvider
// replaces meta_ meanwhile. Before the first successful configure it gives an empty any, not a
// null pointer.
std::shared_ptr<const std::any> Server::Meta() const {
  std::lock_guard lock(meta_mutex_);
  return meta_ ? meta_ : std::make_shared<const std::any>();
}

Context Server::CallContext() const {
  // The deadline counts from this call, so each Run gets the whole callback_timeout.
  return Context{std::chrono::steady_clock::now() + options_.callback_timeout, *options_.text_log};
}

tf::Diagnostics Server::Run(const Callback& callback, ResourceData& data) const {
  std::shared_ptr<const std::any> meta = Meta();
  tf::Diagnostics raw = callback(CallContext(), data, *meta);
  tf::Diagnostics out;
  for (tf::Diagnostic d : raw) {
    if (d.summary.empty()) {
      d.summary = "Empty Summary: This is always a bug in the provider and should be reported to the provider developers.";
    }
    out.add(std::move(d));
  }
  return out;
}

// An empty Id is how a callback drops the object, and gives a null state. Otherwise each attribute
// of the wire type gets a value: one absent from the resource's own table, such as the implicit
// id, starts as null, and id is then overwritten with the record's identifier.
tf::Value Server::FinalState(const ResourceType& rt, const ResourceData& data) const {
  if (data.Id().empty()) return tf::Value::Null(rt.type);
  std::map<std::string, tf::Value> attributes;
  for (const auto& [name, t] : rt.type.attribute_types()) {
    attributes.emplace(name, rt.resource->schema.contains(name) ? data.FinalValue(name) : tf::Value::Null(t));
  }
  attributes["id"] = tf::Value::StringVal(data.Id());
  return tf::Value::ObjectVal(std::move(attributes));
}

server::GetProviderSchemaResult Server::GetProviderSchema() {
  server::GetProviderSchemaResult out;
  out.capabilities = Capabilities();
  out.provider = provider_schema_;
  out.provider_meta = server::Schema{};
  for (const auto& [name, rt] : types_) out.resources.emplace(name, rt.schema);
  return out;
}

server::GetMetadataResult Server::GetMetadata() {
  server::GetMetadataResult out;
  out.capabilities = Capabilities();
  for (const auto& [name, rt] : types_) out.resources.push_back(name);
  return out;
}

// Fills null attributes from their defaults first and checks the result afterwards, so the rules
// are applied with defaults in place. A configuration that is null or unknown as a whole is not
// filled.
server::ValidateProviderConfigResult Server::ValidateProviderConfig(const server::OptionalValue& config) {
  server::ValidateProviderConfigResult out;
  const tf::Type type = provider_schema_.ObjectType();
  auto decoded = DecodeDynamic(config, type);
  if (!decoded.ok()) {
    out.diagnostics.add_error(decoded.error().to_string(), "");
    return out;
  }
  tf::Value filled = *decoded;
  if (!filled.is_null() && filled.is_known()) {
    for (const auto& [name, a] : provider_.schema) {
      // A deprecated attribute left out stays null here; ConfigureProvider still applies its
      // default.
      if (!filled.attribute(name)->is_null() || !a.deprecated.empty()) continue;
      auto d = ResolveDefault(a);
      if (!d.ok()) {
        out.diagnostics.add_error(
            "error getting default for " + tf::GoQuote(name) + ": error loading default: " + d.error().to_string(), "");
        return out;
      }
      if (d->is_nil()) continue;
      FieldValue given = *d;
      // Takes a bool whose EnvDefault has "" as fallback: with the variable unset the default is
      // "", which becomes false with a warning instead of going to the strict conversion.
      if (a.type == ValueType::kBool && given.is_string() && given.as_string().empty()) {
        out.diagnostics.add_warning("provider set empty string as default value for bool " + name, "");
        given = FieldValue(false);
      }
      auto converted = ConvertStrictly(given, a.type);
      if (!converted.ok()) {
        out.diagnostics.add_error(
            "error setting default for " + tf::GoQuote(name) + ": " + converted.error().to_string(), "");
        return out;
      }
      filled = filled.with_attribute(name, *converted);
    }
  }
  if (auto null_element = NullListElement(filled)) {
    out.diagnostics.add(*null_element);
    return out;
  }
  // With a broken definition only the self-check error is shown, and the user's values are not
  // judged against faulty tables.
  if (!self_check_problems_.empty()) {
    out.diagnostics.add(SelfCheckDiagnostic(self_check_problems_));
  } else {
    out.diagnostics.append(ValidateConfig(provider_.schema, filled));
  }
  auto encoded = EncodeDynamic(filled, type);
  if (encoded.ok()) out.prepared_config = *encoded;
  return out;
}

tf::Diagnostics Server::ValidateResourceConfig(const std::string& type_name, const server::OptionalValue& config) {
  tf::Diagnostics diags;
  const ResourceType* rt = Lookup(type_name, diags);
  if (rt == nullptr) return diags;
  auto decoded = DecodeDynamic(config, rt->type);
  if (!decoded.ok()) {
    diags.add_error(decoded.error().to_string(), "");
    return diags;
  }
  return ValidateConfig(rt->resource->schema, *decoded);
}

tf::Diagnostics Server::ValidateDataSourceConfig(const std::string& type_name, const server::OptionalValue&) {
  tf::Diagnostics diags;
  diags.add_error("unknown data source: " + type_name, "");
  return diags;
}

server::ReadDataSourceResult Server::ReadDataSource(const std::string& type_name, const server::OptionalValue&) {
  server::ReadDataSourceResult out;
  out.diagnostics.add_error("unknown data source: " + type_name, "");
  return out;
}

// Builds the record that the configure function reads. Defaults are resolved again from the
// configuration as received, so this call does not rely on ValidateProviderConfig having filled
// them.
tf::Diagnostics Server::ConfigureProvider(const std::string&, const server::OptionalValue& config) {
  tf::Diagnostics diags;
  auto decoded = DecodeDynamic(config, provider_schema_.ObjectType());
  if (!decoded.ok()) {
    diags.add_error(decoded.error().to_string(), "");
    return diags;
  }
  if (auto null_element = NullListElement(*decoded)) {
    diags.add(*null_element);
    return diags;
  }
  ResourceData::Levels levels;
  for (const auto& [name, a] : provider_.schema) {
    const tf::Value v = decoded->is_null() ? tf::Value() : *decoded->attribute(name);
    if (!v.is_null()) {
      // One unknown element makes a whole list unknown: ["a", unknown] is stored as the list
      // type's zero value with the mark set, so FromValue sees only wholly known values.
      const bool unknown = !v.is_wholly_known();
      levels.config[name] = {unknown ? FieldValue::Zero(a.type) : FromValue(v, a.type), unknown};
      continue;
    }
    auto d = ResolveDefault(a);
    if (!d.ok()) {
      diags.add_error("error getting default for " + tf::GoQuote(name) + ": error loading default: " +
                          d.error().to_string(), "");
      return diags;
    }
    if (d->is_nil()) continue;
    // Not reachable after a successful ValidateProviderConfig, which refuses such texts.
    auto parsed = ConvertLeniently(*d, a.type);
    if (!parsed.ok()) {
      diags.add_error("error reading default for " + tf::GoQuote(name) + ": " + parsed.error().to_string(), "");
      return diags;
    }
    levels.config[name] = {*parsed, false};
  }
  // Without a configure function meta_ is left as it was, though errors in defaults have been
  // reported by now.
  if (!provider_.configure) return diags;
  ResourceData data(provider_.schema, std::move(levels), options_.text_log.get());
  auto meta = provider_.configure(data);
  if (!meta.ok()) {
    diags.add_error(meta.error().to_string(), "");
    return diags;
  }
  // The lock covers only the swap, not the configure function, so callbacks can fetch the former
  // meta while it runs. A failed configure returns above and leaves that meta in place.
  std::lock_guard lock(meta_mutex_);
  meta_ = std::make_shared<const std::any>(std::move(*meta));
  return diags;
}

// Both outcomes are errors; the lookup only decides whether the user hears that the type is
// unknown or that moving is not supported.
server::MoveResourceStateResult Server::MoveResourceState(const server::MoveResourceStateCall& call) {
  server::MoveResourceStateResult out;
  const std::string quoted = tf::GoQuote(call.target_type_name);
  if (!types_.contains(call.target_type_name)) {
    out.diagnostics.add_error("Unknown Resource Type",
                              "The " + quoted + " resource type is not supported by this provider.");
  } else {
    out.diagnostics.add_error("Move Resource State Not Supported",
                              "The " + quoted + " resource type does not support moving resource state across resource types.");
  }
  return out;
}

// The stop function runs on the calling thread, and the empty text tells Terraform there was no
// error.
std::string Server::StopProvider() {
  if (provider_.stop) provider_.stop();
  return "";
}

}  // namespace legacy
