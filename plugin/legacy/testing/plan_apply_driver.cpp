/*
 * Plays the client's side of the protocol for tests, turning one step into the server calls it
 * needs. Apply plans first and hands the planned state and planned private state to the apply
 * call, and Import follows a successful import with a read. The driver stores no resource state:
 * each step returns the state and diagnostics, and the test passes that state into the next step.
 * Values are encoded and decoded with types derived from the provider definition it keeps.
 */
#include "plugin/legacy/testing/plan_apply_driver.h"

#include <gtest/gtest.h>

#include "plugin/legacy/shim.h"

namespace legacy::testing {

// An encoding failure is recorded as a test failure without stopping the test, so an absent value
// is returned to let the caller carry on.
plugin::server::OptionalValue WireOf(const tf::Value& v, const tf::Type& type) {
  auto e = EncodeDynamic(v, type);
  EXPECT_TRUE(e.ok()) << e.error().to_string();
  return e.ok() ? plugin::server::OptionalValue(*e) : plugin::server::OptionalValue();
}

tf::Value FromWireOf(const plugin::server::OptionalValue& v, const tf::Type& type) {
  auto d = DecodeDynamic(v, type);
  EXPECT_TRUE(d.ok()) << d.error().to_string();
  return d.ok() ? *d : tf::Value::Null(type);
}

tf::Value Object(const tf::Type& type, const std::map<std::string, tf::Value>& attributes) {
  std::map<std::string, tf::Value> all;
  // Each schema attribute starts as null so that the object is complete. The given values must
  // then overwrite those entries, since `emplace` would leave the nulls in place.
  for (const auto& [name, t] : type.attribute_types()) all.emplace(name, tf::Value::Null(t));
  for (const auto& [name, value] : attributes) all.insert_or_assign(name, value);
  return tf::Value::ObjectVal(std::move(all));
}

// The factory is called twice: one provider stays here for deriving types, the other goes to the
// server.
PlanApplyDriver::PlanApplyDriver(const std::function<Provider()>& make_provider) : definition_(make_provider()) {
  ServerOptions options;
  options.text_log = std::make_shared<plugin::log::TextLogger>(lines_);
  server_ = std::make_unique<Server>(make_provider(), std::move(options));
}

std::vector<std::string> PlanApplyDriver::Lines() const {
  std::vector<std::string> out = lines_->Lines();
  for (std::string& line : out) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
  }
  return out;
}

tf::Type PlanApplyDriver::ProviderType() const { return ProviderWireSchema(definition_).ObjectType(); }

tf::Type PlanApplyDriver::TypeOf(const std::string& type_name) const {
  return ResourceWireSchema(definition_.resources.at(type_name), plugin::server::DescriptionKind::kPlain)
      .ObjectType();
}

tf::Diagnostics PlanApplyDriver::Configure(const std::map<std::string, tf::Value>& block) {
  const tf::Value config = Object(ProviderType(), block);
  auto validated = server_->ValidateProviderConfig(WireOf(config, ProviderType()));
  // Errors in validation end the step, so the provider is not configured with a block it has
  // refused. Warnings alone do not stop it.
  if (validated.diagnostics.has_error()) return validated.diagnostics;
  return server_->ConfigureProvider("1.9.0", WireOf(config, ProviderType()));
}

Step PlanApplyDriver::Apply(const std::string& type_name, const tf::Value& prior,
                            const std::map<std::string, tf::Value>& config) {
  const tf::Type type = TypeOf(type_name);
  tf::Value cfg = Object(type, config);
  // The configuration leaves the id null unless the test sets it, so for an update the prior id is
  // copied in. For a create, with a null prior, the configuration itself is proposed.
  tf::Value proposed = prior.is_null() ? cfg : cfg.with_attribute("id", *prior.attribute("id"));
  auto plan =
      server_->PlanResourceChange({type_name, WireOf(prior, type), WireOf(proposed, type), WireOf(cfg, type), ""});
  // A failed plan applies nothing, so the prior state is returned as the current one.
  if (plan.diagnostics.has_error()) return {prior, plan.diagnostics};
  auto applied = server_->ApplyResourceChange(
      {type_name, WireOf(prior, type), plan.planned_state, WireOf(cfg, type), plan.planned_private});
  // The state is decoded even when the apply reported errors, so a test can see what the server
  // kept.
  return {FromWireOf(applied.new_state, type), applied.diagnostics};
}

Step PlanApplyDriver::Destroy(const std::string& type_name, const tf::Value& prior) {
  const tf::Type type = TypeOf(type_name);
  const tf::Value none = tf::Value::Null(type);
  // There is no plan call here: a null planned state with a null configuration is the request to
  // destroy.
  auto applied =
      server_->ApplyResourceChange({type_name, WireOf(prior, type), WireOf(none, type), WireOf(none, type), ""});
  return {FromWireOf(applied.new_state, type), applied.diagnostics};
}

Step PlanApplyDriver::Read(const std::string& type_name, const tf::Value& current, const std::string& private_state) {
  const tf::Type type = TypeOf(type_name);
  auto read = server_->ReadResource({type_name, WireOf(current, type), private_state});
  if (!read.new_state) return {current, read.diagnostics};  // an error keeps the prior state
  return {FromWireOf(read.new_state, type), read.diagnostics};
}

Step PlanApplyDriver::Import(const std::string& type_name, const std::string& id) {
  const tf::Type type = TypeOf(type_name);
  auto imported = server_->ImportResourceState(type_name, id);
  if (imported.diagnostics.has_error() || imported.imported.empty()) {
    return {tf::Value::Null(type), imported.diagnostics};
  }
  const auto& object = imported.imported.front();
  // The import's private state goes into the read so that the server can tell it is the first one
  // after an import. Only the first imported object is followed.
  return Read(type_name, FromWireOf(object.state, type), object.private_state);
}

}  // namespace legacy::testing
