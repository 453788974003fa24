// Unit-test support for the framework half: one simulator per suite and a
// provider configured against it, for the framework's resource driver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "freeipa/json.h"
#include "plugin/framework/testing/resource_test_driver.h"
#include "plugin/log/logger.h"
#include "plugin/log/sink.h"
#include "plugin/value/testing/test_values.h"
#include "quillmoss/internal/provider/provider.h"
#include "testing/kit/suite_sim.h"

namespace quillmoss::testkit {

using fw::testing::Attrs;
using fw::testing::ObjectOf;
using fw::testing::Outcome;
using fw::testing::ResourceDriver;
using fw::testing::Text;
using tf::testing::B;
using tf::testing::N;
using tf::testing::S;
using tf::testing::Texts;
using tf::testing::UnknownText;

// One simulator and one provider configured against it for each suite;
// the directory and the request log are reset before every test.
class SimTest : public ::testkit::SuiteSimTest<> {
 protected:
  static void SetUpTestSuite() {
    SuiteSimTest::SetUpTestSuite();
    if (!has_sim()) return;
    provider_ = std::make_unique<Provider>([](const std::string&) { return std::optional<std::string>(); });
    Configure();
  }
  static void TearDownTestSuite() {
    provider_.reset();
    SuiteSimTest::TearDownTestSuite();
  }

  // Configures the provider anew, as the process of Terraform's next run
  // is: what one run claimed (freeipa/value_claims.h) is forgotten.
  static void Configure() {
    fw::Context ctx(plugin::log::Logger(std::make_shared<plugin::log::MemorySink>(), plugin::log::Level::kTrace),
                    nullptr);
    fw::SchemaResponse schema;
    provider_->Schema(ctx, schema);
    auto config = ObjectOf(
        schema.schema, {{"host", S(sim().addr())}, {"username", S("admin")}, {"password", S("Secret123")},
                        {"insecure", B(true)}});
    fw::ProviderConfigureRequest req{"1.9.0", fw::Data(fw::Data::Kind::kConfiguration,
                                                        schema.schema.ObjectType(), config)};
    fw::ProviderConfigureResponse resp;
    provider_->Configure(ctx, req, resp);
    for (const auto& d : resp.diagnostics) ADD_FAILURE() << d.summary << ": " << d.detail;
  }

  static Provider& provider() { return *provider_; }
  static const freeipa::Client& client() { return *provider_->Client(); }

  // The keyword objects of the JSON-RPC requests for `method` since the
  // last reset, in order.
  static std::vector<freeipa::Json> Sent(const std::string& method) {
    std::vector<freeipa::Json> out;
    for (const auto& r : sim().Requests(method)) out.push_back(r.as_object().at("params").as_array().at(1));
    return out;
  }
  // The commands sent since the last reset, in order.
  static std::vector<std::string> Methods() {
    std::vector<std::string> out;
    for (const auto& r : sim().Requests()) out.push_back(r.as_object().at("method").as_string());
    return out;
  }
  static void ClearLog() { sim().ClearLog(); }

 private:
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
