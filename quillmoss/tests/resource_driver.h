// Unit-test support for the framework half: one simulator per suite, a
// provider configured against it, and a driver that runs one resource
// operation as the framework would, keeping the log lines it wrote.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "freeipa/json.h"
#include "plugin/framework/resource.h"
#include "plugin/log/logger.h"
#include "plugin/log/sink.h"
#include "quillmoss/internal/provider/provider.h"
#include "sim_process.h"

namespace quillmoss::testkit {

using Attrs = std::map<std::string, tf::Value>;

inline tf::Value S(std::string s) { return tf::Value::StringVal(std::move(s)); }
inline tf::Value B(bool b) { return tf::Value::BoolVal(b); }
inline tf::Value N(int64_t n) { return tf::Value::NumberVal(tf::Number(n)); }
inline tf::Value Texts(const std::vector<std::string>& items) {
  std::vector<tf::Value> out;
  for (const auto& i : items) out.push_back(S(i));
  return tf::Value::SetVal(tf::Type::String(), out);
}
inline tf::Value UnknownText() { return tf::Value::Unknown(tf::Type::String()); }

// An attribute of an object value in its text form; "<absent>" when the
// object has no such attribute or is null.
inline std::string Text(const tf::Value& object, const std::string& attribute) {
  if (object.is_null()) return "<absent>";
  auto v = object.attribute(attribute);
  return v ? v->to_string() : "<absent>";
}

struct Outcome {
  tf::Value state;  // null when the operation left no state
  tf::Diagnostics diags;

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& d : diags) out.push_back(d.summary + ": " + d.detail);
    return out;
  }
  std::string Text(const std::string& attribute) const { return testkit::Text(state, attribute); }
};

class ResourceDriver {
 public:
  explicit ResourceDriver(std::unique_ptr<fw::Resource> resource)
      : sink_(std::make_shared<plugin::log::MemorySink>()),
        ctx_(plugin::log::Logger(sink_, plugin::log::Level::kTrace), nullptr),
        resource_(std::move(resource)) {
    fw::SchemaResponse s;
    resource_->Schema(ctx_, s);
    schema_ = s.schema;
  }

  const fw::Schema& schema() const { return schema_; }
  fw::Resource& resource() { return *resource_; }

  // An object of `schema` (the resource's by default): the given
  // attributes, every other null.
  tf::Value Object(const Attrs& attrs) const { return ObjectOf(schema_, attrs); }
  static tf::Value ObjectOf(const fw::Schema& schema, const Attrs& attrs) {
    std::map<std::string, tf::Value> all;
    for (const auto& a : schema.attributes) {
      auto it = attrs.find(a.name);
      all[a.name] = it != attrs.end() ? it->second : tf::Value::Null(a.type());
    }
    for (const auto& [k, v] : attrs) EXPECT_TRUE(all.count(k)) << "no attribute " << k;
    return tf::Value::ObjectVal(all);
  }
  tf::Value Null() const { return tf::Value::Null(schema_.ObjectType()); }

  Outcome Create(const tf::Value& plan) {
    fw::CreateRequest req{Data(fw::Data::Kind::kConfiguration, plan), Data(fw::Data::Kind::kPlan, plan)};
    fw::CreateResponse resp{fw::Data(fw::Data::Kind::kState, schema_.ObjectType()), {}};
    resource_->Create(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }
  Outcome Read(const tf::Value& state) {
    fw::ReadRequest req{Data(fw::Data::Kind::kState, state)};
    fw::ReadResponse resp{Data(fw::Data::Kind::kState, state), {}};
    resource_->Read(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }
  Outcome Update(const tf::Value& plan, const tf::Value& state) {
    fw::UpdateRequest req{Data(fw::Data::Kind::kConfiguration, plan), Data(fw::Data::Kind::kPlan, plan),
                          Data(fw::Data::Kind::kState, state)};
    fw::UpdateResponse resp{Data(fw::Data::Kind::kState, state), {}};
    resource_->Update(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }
  Outcome Delete(const tf::Value& state) {
    fw::DeleteRequest req{Data(fw::Data::Kind::kState, state)};
    fw::DeleteResponse resp{Data(fw::Data::Kind::kState, state), {}};
    resource_->Delete(ctx_, req, resp);
    return {resp.diagnostics.has_error() ? state : Null(), resp.diagnostics};
  }
  Outcome Import(const std::string& id) {
    auto* importer = dynamic_cast<fw::ResourceWithImportState*>(resource_.get());
    EXPECT_NE(importer, nullptr);
    fw::ImportStateResponse resp{fw::Data(fw::Data::Kind::kState, schema_.ObjectType()), {}};
    if (importer) importer->ImportState(ctx_, fw::ImportStateRequest{id}, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }
  // The plan that ModifyPlan leaves; `state` null on create, `plan` and
  // `config` null on destroy.
  Outcome ModifyPlan(const tf::Value& config, const tf::Value& plan, const tf::Value& state) {
    fw::ModifyPlanRequest req{Data(fw::Data::Kind::kConfiguration, config), Data(fw::Data::Kind::kPlan, plan),
                              Data(fw::Data::Kind::kState, state)};
    fw::ModifyPlanResponse resp{Data(fw::Data::Kind::kPlan, plan), {}, {}};
    resource_->ModifyPlan(ctx_, req, resp);
    return {resp.plan.Raw(), resp.diagnostics};
  }
  tf::Diagnostics Validate(const tf::Value& config) {
    fw::ValidateConfigResponse resp;
    resource_->ValidateConfig(ctx_, fw::ValidateConfigRequest{Data(fw::Data::Kind::kConfiguration, config)}, resp);
    return resp.diagnostics;
  }
  // `prior` read with the upgrader's own schema, as the framework does.
  Outcome Upgrade(int64_t version, const Attrs& prior) {
    auto* upgradable = dynamic_cast<fw::ResourceWithUpgradeState*>(resource_.get());
    EXPECT_NE(upgradable, nullptr);
    if (!upgradable) return {};
    auto upgraders = upgradable->UpgradeState(ctx_);
    auto it = upgraders.find(version);
    EXPECT_NE(it, upgraders.end());
    EXPECT_TRUE(it->second.prior_schema.has_value());
    if (it == upgraders.end() || !it->second.prior_schema) return {};
    const fw::Schema& old = *it->second.prior_schema;
    fw::Data state(fw::Data::Kind::kState, old.ObjectType(), ObjectOf(old, prior));
    fw::UpgradeStateResponse resp{fw::Data(fw::Data::Kind::kState, schema_.ObjectType()), {}};
    it->second.upgrade(ctx_, fw::UpgradeStateRequest{&state, ""}, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  std::string Log() const {
    std::string all;
    for (const auto& l : sink_->Lines()) all += l + "\n";
    return all;
  }

 private:
  fw::Data Data(fw::Data::Kind kind, const tf::Value& v) const {
    return fw::Data(kind, schema_.ObjectType(), v);
  }

  std::shared_ptr<plugin::log::MemorySink> sink_;
  fw::Context ctx_;
  std::unique_ptr<fw::Resource> resource_;
  fw::Schema schema_;
};

// One simulator and one provider configured against it for each suite;
// the directory and the request log are reset before every test.
class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    sim_ = freeipa::testing::SimProcess::Start(&why);
    if (!sim_) {
      ADD_FAILURE() << why;
      return;
    }
    provider_ = std::make_unique<Provider>([](const std::string&) { return std::optional<std::string>(); });
    fw::Context ctx(plugin::log::Logger(std::make_shared<plugin::log::MemorySink>(), plugin::log::Level::kTrace),
                    nullptr);
    fw::SchemaResponse schema;
    provider_->Schema(ctx, schema);
    auto config = ResourceDriver::ObjectOf(
        schema.schema, {{"host", S(sim_->host())}, {"username", S("admin")}, {"password", S("Secret123")},
                        {"insecure", B(true)}});
    fw::ProviderConfigureRequest req{"1.9.0", fw::Data(fw::Data::Kind::kConfiguration,
                                                        schema.schema.ObjectType(), config)};
    fw::ProviderConfigureResponse resp;
    provider_->Configure(ctx, req, resp);
    for (const auto& d : resp.diagnostics) ADD_FAILURE() << d.summary << ": " << d.detail;
  }
  static void TearDownTestSuite() {
    provider_.reset();
    sim_.reset();
  }
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    sim_->Post("/_sim/reset");
  }

  static Provider& provider() { return *provider_; }
  static const freeipa::Client& client() { return *provider_->Client(); }
  static const freeipa::testing::SimProcess& sim() { return *sim_; }

  // The keyword objects of the JSON-RPC requests for `method` since the
  // last reset, in order.
  static std::vector<freeipa::Json> Sent(const std::string& method) {
    std::vector<freeipa::Json> out;
    for (const auto& [name, options] : Requests()) {
      if (name == method) out.push_back(options);
    }
    return out;
  }
  // The commands sent since the last reset, in order.
  static std::vector<std::string> Methods() {
    std::vector<std::string> out;
    for (const auto& [name, options] : Requests()) out.push_back(name);
    return out;
  }
  static void ClearLog() { sim_->Post("/_sim/log/clear"); }

 private:
  static std::vector<std::pair<std::string, freeipa::Json>> Requests() {
    std::vector<std::pair<std::string, freeipa::Json>> out;
    auto log = freeipa::Json::Parse(sim_->Get("/_sim/log"));
    EXPECT_TRUE(log.ok());
    if (!log.ok()) return out;
    for (const auto& entry : log->as_array()) {
      const auto& e = entry.as_object();
      auto path = e.find("path");
      if (path == e.end() || path->second.as_string() != "/ipa/session/json") continue;
      auto body = freeipa::Json::Parse(e.at("body").as_string());
      if (!body.ok()) continue;
      const auto& b = body->as_object();
      out.emplace_back(b.at("method").as_string(), b.at("params").as_array().at(1));
    }
    return out;
  }

  static inline std::unique_ptr<freeipa::testing::SimProcess> sim_;
  static inline std::unique_ptr<Provider> provider_;
};

// A JSON value's compact text, for comparisons in tests.
inline std::string Dump(const freeipa::Json& v) {
  auto text = v.Dump();
  return text.ok() ? *text : "<unprintable>";
}
// A member of a keyword object, compact; "<absent>" when not sent.
inline std::string Opt(const freeipa::Json& options, const std::string& key) {
  const auto& o = options.as_object();
  auto it = o.find(key);
  return it == o.end() ? "<absent>" : Dump(it->second);
}

}  // namespace quillmoss::testkit
