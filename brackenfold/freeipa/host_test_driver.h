// Test support for the host types: runs one resource or data-source
// operation as the framework would, with a client of the simulator, and
// keeps the log lines it wrote.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/tests/e2e_kit.h"
#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"
#include "plugin/log/logger.h"
#include "plugin/log/sink.h"

namespace brackenfold::hosttest {

using Attrs = std::map<std::string, tf::Value>;

inline tf::Value S(std::string s) { return tf::Value::StringVal(std::move(s)); }
inline tf::Value B(bool b) { return tf::Value::BoolVal(b); }
inline tf::Value L(const std::vector<std::string>& items) { return tf::Value::StringList(items); }
inline tf::Value NullList() { return tf::Value::Null(tf::Type::List(tf::Type::String())); }

// An attribute of an object value ("<absent>" text form when missing).
inline std::string Text(const tf::Value& object, const std::string& attribute) {
  auto v = object.attribute(attribute);
  return v ? v->to_string() : "<absent>";
}

struct Outcome {
  tf::Value state;  // a null object when the resource left the state
  tf::Diagnostics diags;

  // "summary: detail" of each diagnostic, for messages and matching.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& d : diags) out.push_back(d.summary + ": " + d.detail);
    return out;
  }
  std::string Text(const std::string& attribute) const { return hosttest::Text(state, attribute); }
};

// Shared by the two drivers: the schema's object type, the context and
// the lines written to the log.
class DriverBase {
 public:
  std::vector<std::string> LogLines() const { return sink_->Lines(); }
  std::string Log() const {
    std::string all;
    for (const auto& l : sink_->Lines()) all += l;
    return all;
  }

 protected:
  DriverBase() : sink_(std::make_shared<plugin::log::MemorySink>()), ctx_(Logger(sink_), nullptr) {}

  // An object of the schema: the given attributes, every other null.
  tf::Value Object(const Attrs& attrs) const {
    std::map<std::string, tf::Value> all;
    for (const auto& a : schema_.attributes) {
      auto it = attrs.find(a.name);
      all[a.name] = it != attrs.end() ? it->second : tf::Value::Null(a.type());
    }
    for (const auto& [k, v] : attrs) EXPECT_TRUE(all.count(k)) << "no attribute " << k;
    return tf::Value::ObjectVal(all);
  }
  fw::Data MakeData(fw::Data::Kind kind, const tf::Value& v) const {
    return fw::Data(kind, schema_.ObjectType(), v);
  }

  static plugin::log::Logger Logger(std::shared_ptr<plugin::log::MemorySink> sink) {
    return plugin::log::Logger(std::move(sink), plugin::log::Level::kTrace);
  }

  std::shared_ptr<plugin::log::MemorySink> sink_;
  fw::Context ctx_;
  fw::Schema schema_;
};

class ResourceDriver : public DriverBase {
 public:
  ResourceDriver(std::unique_ptr<fw::Resource> resource, const ClientPtr& client) : resource_(std::move(resource)) {
    fw::SchemaResponse s;
    resource_->Schema(ctx_, s);
    schema_ = s.schema;
    fw::ConfigureResponse c;
    resource_->Configure(ctx_, fw::ConfigureRequest{client ? std::any(client) : std::any()}, c);
    EXPECT_TRUE(c.diagnostics.empty());
  }

  tf::Value Object(const Attrs& attrs) const { return DriverBase::Object(attrs); }

  Outcome Create(const Attrs& plan) {
    auto v = Object(plan);
    fw::CreateRequest req{MakeData(fw::Data::Kind::kConfiguration, v), MakeData(fw::Data::Kind::kPlan, v)};
    fw::CreateResponse resp{fw::Data(fw::Data::Kind::kState, schema_.ObjectType()), {}};
    resource_->Create(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  Outcome Read(const tf::Value& state) {
    fw::ReadRequest req{MakeData(fw::Data::Kind::kState, state)};
    fw::ReadResponse resp{MakeData(fw::Data::Kind::kState, state), {}};
    resource_->Read(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  // `plan` as the whole planned object (unknowns included, as the framework
  // plans computed attributes).
  Outcome Update(const tf::Value& plan, const tf::Value& state) {
    fw::UpdateRequest req{MakeData(fw::Data::Kind::kConfiguration, plan), MakeData(fw::Data::Kind::kPlan, plan),
                          MakeData(fw::Data::Kind::kState, state)};
    fw::UpdateResponse resp{MakeData(fw::Data::Kind::kState, state), {}};
    resource_->Update(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  Outcome Delete(const tf::Value& state) {
    fw::DeleteRequest req{MakeData(fw::Data::Kind::kState, state)};
    fw::DeleteResponse resp{MakeData(fw::Data::Kind::kState, state), {}};
    resource_->Delete(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  Outcome Import(const std::string& id) {
    auto* importer = dynamic_cast<fw::ResourceWithImportState*>(resource_.get());
    EXPECT_NE(importer, nullptr);
    fw::ImportStateResponse resp{fw::Data(fw::Data::Kind::kState, schema_.ObjectType()), {}};
    if (importer) importer->ImportState(ctx_, fw::ImportStateRequest{id}, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

  // Every configuration validator over `config`.
  tf::Diagnostics Validate(const Attrs& config) {
    tf::Diagnostics diags;
    auto data = MakeData(fw::Data::Kind::kConfiguration, Object(config));
    for (const auto& v : resource_->ConfigValidators(ctx_)) v->Validate(data, diags);
    return diags;
  }

 private:
  std::unique_ptr<fw::Resource> resource_;
};

class DataSourceDriver : public DriverBase {
 public:
  DataSourceDriver(std::unique_ptr<fw::DataSource> source, const ClientPtr& client) : source_(std::move(source)) {
    fw::SchemaResponse s;
    source_->Schema(ctx_, s);
    schema_ = s.schema;
    fw::ConfigureResponse c;
    source_->Configure(ctx_, fw::ConfigureRequest{client ? std::any(client) : std::any()}, c);
    EXPECT_TRUE(c.diagnostics.empty());
  }

  Outcome Read(const Attrs& config) {
    auto v = Object(config);
    fw::ReadDataSourceRequest req{MakeData(fw::Data::Kind::kConfiguration, v)};
    fw::ReadDataSourceResponse resp{MakeData(fw::Data::Kind::kState, v), {}};
    source_->Read(ctx_, req, resp);
    return {resp.state.Raw(), resp.diagnostics};
  }

 private:
  std::unique_ptr<fw::DataSource> source_;
};

// One simulator for each suite, reset before every test.
class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    sim_ = e2e::Sim::Start(&why);
    if (!sim_) ADD_FAILURE() << why;
  }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    sim_->Post("/_sim/reset");
  }

  static const e2e::Sim& sim() { return *sim_; }
  static ClientPtr admin() { return sim_->Admin(); }

 private:
  static inline std::unique_ptr<e2e::Sim> sim_;
};

}  // namespace brackenfold::hosttest
