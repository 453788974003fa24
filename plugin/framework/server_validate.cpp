// ValidateProviderConfig, ValidateResourceConfig, ValidateDataResourceConfig
// and the schema's own checks they end with.
#include "plugin/framework/internal/server_state.h"
#include "plugin/value/integer_conversion.h"

namespace fw {

namespace {

// The integer kinds are the only ones whose configured value can fail to
// convert; the error texts are the framework's.
std::optional<tf::Error> ConversionError(const Attribute& a, const tf::Value& v) {
  // Null and unknown values hold no number, so they leave here before as_number is called. A null
  // in a required attribute is reported later, by ValidateAgainstSchema.
  if (v.is_null() || !v.is_known()) return std::nullopt;
  if (a.kind == AttributeKind::kInt32) {
    // With kInt32, 2147483647 converts, while 2147483648 and 32.1 each come back as an error whose
    // text ends the diagnostic.
    auto n = tf::NumberToInt32(v.as_number());
    if (!n.ok()) return n.error();
  } else if (a.kind == AttributeKind::kInt64) {
    auto n = tf::NumberToInt64(v.as_number());
    if (!n.ok()) return n.error();
  }
  return std::nullopt;
}

// Runs the declared validators first and then the object's own ValidateConfig, all reporting into
// one list. An error from a validator does not stop the rest, so a user sees all complaints in one
// go. Being a template, it serves the provider, resources and data sources alike.
template <class Object>
void RunValidators(const std::vector<ConfigValidatorPtr>& validators, Object& object, const Context& ctx,
                   const Data& config, tf::Diagnostics& diags) {
  for (const auto& v : validators) {
    // A null entry in the validator list is skipped.
    if (v) v->Validate(config, diags);
  }
  ValidateConfigResponse resp;
  object.ValidateConfig(ctx, ValidateConfigRequest{config}, resp);
  diags.append(resp.diagnostics);
}

}  // namespace

// Checks each root attribute by itself, in schema order, and adds to what diags already holds.
void ValidateAgainstSchema(const Schema& schema, const Data& config, tf::Diagnostics& diags) {
  for (const auto& a : schema.attributes) {
    tf::Path path = tf::Path::Root(a.name);
    // A list of its own for this read: testing diags instead would let an error from an earlier
    // attribute skip all later ones.
    tf::Diagnostics read;
    tf::Value v = config.GetAttributeValue(path, read);
    diags.append(read);
    if (read.has_error()) continue;
    if (auto err = ConversionError(a, v)) {
      diags.add_attribute_error(
          path, "Configuration Read Error",
          "An unexpected error was encountered trying to convert an attribute value from the "
          "configuration. This is always an error in the provider. Please report the "
          "following to the provider developer:\n\nError: " +
              err->to_string());
      // A value that does not convert gets this one error only; its read-only and deprecation
      // checks are skipped.
      continue;
    }
    // Unknown counts as set here, since only null means the attribute was left out. An optional
    // and computed attribute may be configured and passes.
    if (a.computed && !a.optional && !v.is_null()) {
      diags.add_attribute_error(
          path, "Invalid Configuration for Read-Only Attribute",
          "Cannot set value for this attribute as the provider has marked it as read-only. "
          "Remove the configuration line setting the value.\n\nRefer to the provider "
          "documentation or contact the provider developers for additional information about "
          "configurable and read-only attributes that are supported.");
    }
    // An unknown value satisfies a required attribute, because it may still become known.
    if (a.required && v.is_null()) {
      diags.add_attribute_error(
          path, "Missing Configuration for Required Attribute",
          "Must set a configuration value for the " + path.to_string() +
              " attribute as the provider has marked it as required.\n\nRefer to the provider "
              "documentation or contact the provider developers for additional information "
              "about configurable attributes that are required.");
    }
    if (!a.deprecation_message.empty() && v.is_known() && !v.is_null()) {
      diags.add_attribute_warning(path, "Attribute Deprecated", a.deprecation_message);
    }
  }
  // Added once per call, after the attribute messages, whatever the configuration sets.
  if (!schema.deprecation_message.empty()) diags.add_warning("Deprecated", schema.deprecation_message);
}

ValidateProviderConfigResult Server::ValidateProviderConfig(const OptionalValue& config) {
  ValidateProviderConfigResult out{config, {}};
  // An alias into the result, so every return of out carries the diagnostics gathered so far along
  // with the unchanged config.
  tf::Diagnostics& diags = out.diagnostics;
  const Registry& r = state_->registry();
  Data data = DecodeValue(config, r.provider_type, Data::Kind::kConfiguration, diags);
  if (diags.has_error()) return out;
  Context ctx = state_->Ctx("ValidateProviderConfig");
  RunValidators(state_->provider->ConfigValidators(ctx), *state_->provider, ctx, data, diags);
  ValidateAgainstSchema(r.provider_schema, data, diags);
  return out;
}

tf::Diagnostics Server::ValidateResourceConfig(const std::string& type_name, const OptionalValue& config) {
  tf::Diagnostics diags;
  const ResourceType* type = state_->LookupResource(type_name, diags);
  if (type == nullptr) return diags;
  Data data = DecodeValue(config, type->type, Data::Kind::kConfiguration, diags);
  // Validators need a decoded object, so a configuration that fails to decode ends the call before
  // a resource is built.
  if (diags.has_error()) return diags;
  Context ctx = state_->Ctx("ValidateResourceConfig", type_name);
  auto resource = state_->NewResource(*type, ctx, diags);
  // No resource comes back when its Configure reports an error; diags then already says why.
  if (!resource) return diags;
  RunValidators(resource->ConfigValidators(ctx), *resource, ctx, data, diags);
  ValidateAgainstSchema(type->schema, data, diags);
  return diags;
}

tf::Diagnostics Server::ValidateDataSourceConfig(const std::string& type_name, const OptionalValue& config) {
  tf::Diagnostics diags;
  const DataSourceType* type = state_->LookupDataSource(type_name, diags);
  if (type == nullptr) return diags;
  Data data = DecodeValue(config, type->type, Data::Kind::kConfiguration, diags);
  if (diags.has_error()) return diags;
  // The context carries the protocol's name for the call, which differs from this method's name.
  Context ctx = state_->Ctx("ValidateDataResourceConfig", type_name);
  auto source = state_->NewDataSource(*type, ctx, diags);
  if (!source) return diags;
  RunValidators(source->ConfigValidators(ctx), *source, ctx, data, diags);
  ValidateAgainstSchema(type->schema, data, diags);
  return diags;
}

}  // namespace fw
