// Unit-test support for the framework half: one simulator per suite and a
// provider configured against it, for the framework's resource driver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "freeipa/json.h"
#include "plugin/framework/resource_test_driver.h"
#include "plugin/log/logger.h"
#include "plugin/log/sink.h"
#include "quillmoss/internal/provider/provider.h"
#include "sim_process.h"

namespace quillmoss::testkit {

using fw::testing::Attrs;
using fw::testing::ObjectOf;
using fw::testing::Outcome;
using fw::testing::ResourceDriver;
using fw::testing::Text;

inline tf::Value S(std::string s) { return tf::Value::StringVal(std::move(s)); }
inline tf::Value B(bool b) { return tf::Value::BoolVal(b); }
inline tf::Value N(int64_t n) { return tf::Value::NumberVal(tf::Number(n)); }
inline tf::Value Texts(const std::vector<std::string>& items) {
  std::vector<tf::Value> out;
  for (const auto& i : items) out.push_back(S(i));
  return tf::Value::SetVal(tf::Type::String(), out);
}
inline tf::Value UnknownText() { return tf::Value::Unknown(tf::Type::String()); }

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
    auto config = ObjectOf(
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
