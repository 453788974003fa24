/*
 * Runs single operations of a resource or data source directly, without a server, and returns what
 * they leave behind as an Outcome. The constructor reads the object's schema once, and later calls
 * use it to type their configuration, plan and state. Each operation builds a request, prepares
 * the response with the starting state, calls the object and copies the result out. Private state
 * passes from one Outcome into the next call by the test's own hand, which is how an import's mark
 * reaches a later read, create or update. Configure is not called automatically, so a test whose
 * object needs provider data calls it first.
 */
#include "plugin/framework/testing/resource_test_driver.h"

#include <gtest/gtest.h>

#include "plugin/log/logger.h"

namespace fw::testing {

namespace {

template <class Object>
Schema SchemaOf(Object& object, const Context& ctx) {
  SchemaResponse resp;
  object.Schema(ctx, resp);
  return resp.schema;
}

template <class Object>
tf::Diagnostics ConfigureWith(Object& object, const Context& ctx, std::any provider_data) {
  ConfigureResponse resp;
  object.Configure(ctx, ConfigureRequest{std::move(provider_data)}, resp);
  return resp.diagnostics;
}

}  // namespace

std::string Text(const tf::Value& object, const std::string& attribute) {
  // A null object has no attributes to look up, so it is answered first. An attribute that is
  // present but null gives its own text form, not "<absent>".
  if (object.is_null()) return "<absent>";
  auto v = object.attribute(attribute);
  return v ? v->to_string() : "<absent>";
}

tf::Value ObjectOf(const Schema& schema, const Attrs& attrs) {
  std::map<std::string, tf::Value> all;
  for (const auto& a : schema.attributes) {
    auto it = attrs.find(a.name);
    all[a.name] = it != attrs.end() ? it->second : tf::Value::Null(a.type());
  }
  // The loop above goes by the schema and passes over unknown names; this one reports them. With
  // schema attributes a and b and given a and z, the result holds a and a null b, and the test
  // fails naming z.
  for (const auto& [k, v] : attrs) EXPECT_TRUE(all.count(k)) << "no attribute " << k;
  return tf::Value::ObjectVal(all);
}

std::vector<std::string> Outcome::Lines() const {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d.summary + ": " + d.detail);
  return out;
}

Driver::Driver()
    : sink_(std::make_shared<plugin::log::MemorySink>()),
      ctx_(plugin::log::Logger(sink_, plugin::log::Level::kTrace), nullptr) {}

std::string Driver::Log() const {
  std::string all;
  for (const auto& l : sink_->Lines()) all += l + "\n";
  return all;
}

ResourceDriver::ResourceDriver(std::unique_ptr<Resource> resource) : resource_(std::move(resource)) {
  schema_ = SchemaOf(*resource_, ctx_);
}

tf::Diagnostics ResourceDriver::Configure(std::any provider_data) {
  return ConfigureWith(*resource_, ctx_, std::move(provider_data));
}

Outcome ResourceDriver::Create(const tf::Value& plan, const PrivateState& private_state) {
  // The plan also stands in for the configuration, so unknown computed values show up in both.
  CreateRequest req{MakeData(Data::Kind::kConfiguration, plan), MakeData(Data::Kind::kPlan, plan), private_state};
  CreateResponse resp{Data(Data::Kind::kState, schema_.ObjectType()), {}, private_state};
  resource_->Create(ctx_, req, resp);
  // A failed create keeps the import mark in the private state it returns.
  if (!resp.diagnostics.has_error()) EndImportMark(resp.private_state);
  return {resp.state.Raw(), resp.diagnostics, resp.private_state};
}

Outcome ResourceDriver::Read(const tf::Value& state, const PrivateState& prior_private) {
  // Stepping the mark changes the private state, so it works on a copy. Request and response both
  // get the stepped version.
  PrivateState private_state = prior_private;
  StepImportMarkForRead(private_state);  // as the server does before every read
  ReadRequest req{MakeData(Data::Kind::kState, state), private_state};
  // Starts from the given state, so a Read that changes nothing returns it as it was.
  ReadResponse resp{MakeData(Data::Kind::kState, state), {}, private_state};
  resource_->Read(ctx_, req, resp);
  return {resp.state.Raw(), resp.diagnostics, resp.private_state};
}

Outcome ResourceDriver::Update(const tf::Value& plan, const tf::Value& state, const PrivateState& private_state) {
  UpdateRequest req{MakeData(Data::Kind::kConfiguration, plan), MakeData(Data::Kind::kPlan, plan),
                    MakeData(Data::Kind::kState, state), private_state};
  // Starts from the prior state, not the plan: an update that fails before writing anything
  // reports the old values.
  UpdateResponse resp{MakeData(Data::Kind::kState, state), {}, private_state};
  resource_->Update(ctx_, req, resp);
  if (!resp.diagnostics.has_error()) EndImportMark(resp.private_state);
  return {resp.state.Raw(), resp.diagnostics, resp.private_state};
}

Outcome ResourceDriver::Delete(const tf::Value& state, const PrivateState& private_state) {
  DeleteRequest req{MakeData(Data::Kind::kState, state), private_state};
  DeleteResponse resp{MakeData(Data::Kind::kState, state), {}, private_state};
  resource_->Delete(ctx_, req, resp);
  // Success discards whatever the resource left in its response, private state included. After an
  // error the response is kept, and it began as the given state.
  if (!resp.diagnostics.has_error()) return {Null(), resp.diagnostics, {}};
  return {resp.state.Raw(), resp.diagnostics, resp.private_state};
}

Outcome ResourceDriver::Import(const std::string& id) {
  auto* importer = dynamic_cast<ResourceWithImportState*>(resource_.get());
  // A failed EXPECT does not end the function, so the call below still tests the pointer.
  EXPECT_NE(importer, nullptr);
  ImportStateResponse resp{Data(Data::Kind::kState, schema_.ObjectType()), {}, {}};
  if (importer) importer->ImportState(ctx_, ImportStateRequest{id}, resp);
  // Done even when the import reported errors.
  MarkImport(resp.private_state);  // as the server marks every import
  return {resp.state.Raw(), resp.diagnostics, resp.private_state};
}

Outcome ResourceDriver::ModifyPlan(const tf::Value& config, const tf::Value& plan, const tf::Value& state,
                                   const PrivateState& private_state) {
  ModifyPlanRequest req{MakeData(Data::Kind::kConfiguration, config), MakeData(Data::Kind::kPlan, plan),
                        MakeData(Data::Kind::kState, state), private_state};
  ModifyPlanResponse resp{MakeData(Data::Kind::kPlan, plan), {}, {}, private_state};
  resource_->ModifyPlan(ctx_, req, resp);
  // The state field of the Outcome holds the modified plan here.
  return {resp.plan.Raw(), resp.diagnostics, resp.private_state};
}

// Follows the server's order, validators and then ValidateConfig, but leaves out the schema's own
// checks such as required or read-only attributes.
tf::Diagnostics ResourceDriver::Validate(const tf::Value& config) {
  tf::Diagnostics diags;
  auto data = MakeData(Data::Kind::kConfiguration, config);
  for (const auto& v : resource_->ConfigValidators(ctx_)) {
    if (v) v->Validate(data, diags);
  }
  ValidateConfigResponse resp;
  resource_->ValidateConfig(ctx_, ValidateConfigRequest{data}, resp);
  diags.append(resp.diagnostics);
  return diags;
}

// Each missing piece (the interface, an upgrader for this version, its prior schema) fails the
// test and returns an empty Outcome, so nothing null is followed.
Outcome ResourceDriver::Upgrade(int64_t version, const Attrs& prior) {
  auto* upgradable = dynamic_cast<ResourceWithUpgradeState*>(resource_.get());
  EXPECT_NE(upgradable, nullptr);
  if (!upgradable) return {};
  auto upgraders = upgradable->UpgradeState(ctx_);
  auto it = upgraders.find(version);
  EXPECT_NE(it, upgraders.end());
  if (it == upgraders.end()) return {};
  EXPECT_TRUE(it->second.prior_schema.has_value());
  if (!it->second.prior_schema) return {};
  // Refers into the upgraders map, which must therefore live until the upgrade has run.
  const Schema& old = *it->second.prior_schema;
  Data state(Data::Kind::kState, old.ObjectType(), ObjectOf(old, prior));
  // The prior state is typed by the old schema, the result by the current one.
  UpgradeStateResponse resp{Data(Data::Kind::kState, schema_.ObjectType()), {}};
  it->second.upgrade(ctx_, UpgradeStateRequest{&state, ""}, resp);
  return {resp.state.Raw(), resp.diagnostics, {}};
}

DataSourceDriver::DataSourceDriver(std::unique_ptr<DataSource> source) : source_(std::move(source)) {
  schema_ = SchemaOf(*source_, ctx_);
}

tf::Diagnostics DataSourceDriver::Configure(std::any provider_data) {
  return ConfigureWith(*source_, ctx_, std::move(provider_data));
}

Outcome DataSourceDriver::Read(const Attrs& config) {
  auto v = Object(config);
  ReadDataSourceRequest req{MakeData(Data::Kind::kConfiguration, v)};
  // The state starts as a copy of the configuration, so Read has only to fill in the rest.
  ReadDataSourceResponse resp{MakeData(Data::Kind::kState, v), {}};
  source_->Read(ctx_, req, resp);
  return {resp.state.Raw(), resp.diagnostics, {}};
}

}  // namespace fw::testing
