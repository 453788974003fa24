// Test support for quillmoss's legacy half: its provider served in process
// by the toolkit's plan-then-apply driver, against the FreeIPA simulator.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/json.h"
#include "plugin/legacy/testing/plan_apply_driver.h"
#include "quillmoss/freeipa/provider.h"
#include "testing/kit/per_test_sim.h"

namespace quillmoss::legacyipa::testing {

using legacy::testing::B;
using legacy::testing::L;
using legacy::testing::N;
using legacy::testing::Object;
using legacy::testing::S;
using legacy::testing::Step;

inline plugin::server::OptionalValue Wire(const tf::Value& v, const tf::Type& type) {
  return legacy::testing::WireOf(v, type);
}
inline tf::Value FromWire(const plugin::server::OptionalValue& v, const tf::Type& type) {
  return legacy::testing::FromWireOf(v, type);
}

// quillmoss's legacy provider, reading its environment variables from
// `environment` alone.
class LegacyDriver : public legacy::testing::PlanApplyDriver {
 public:
  explicit LegacyDriver(std::map<std::string, std::string> environment = {})
      : PlanApplyDriver([environment = std::move(environment)] {
          return Provider([environment](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
          });
        }) {}
};

// A simulator for the test and the JSON-RPC requests it received.
class SimTest : public ::testkit::PerTestSimTest<> {
 protected:
  // The provider block that reaches the simulator (whose certificate is not
  // among the system's roots, hence insecure).
  std::map<std::string, tf::Value> Block() const {
    return {{"host", S(sim_->addr())}, {"username", S("admin")}, {"password", S("Secret123")}, {"insecure", B(true)}};
  }

  // Every logged request to `path`, with the JSON-RPC bodies parsed.
  std::vector<freeipa::Json> Requests(const std::string& path = "/ipa/session/json") const {
    return path == "/ipa/session/json" ? sim_->Requests() : sim_->LogEntries(path);
  }
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& r : Requests()) out.push_back(r.as_object().at("method").as_string());
    return out;
  }
  // The keyword options of the last request for `method`; null when none.
  freeipa::Json LastOptions(const std::string& method) const { return sim_->LastOptions(method); }
  void ClearLog() const { sim_->ClearLog(); }
};

}  // namespace quillmoss::legacyipa::testing
