// Test support for providers built on the toolkit: serves one provider in
// process with legacy::Server and drives it the way Terraform does
// (configure; plan, then apply; read; import, then read).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/legacy/server.h"
#include "plugin/log/sink.h"
#include "plugin/value/testing/test_values.h"

namespace legacy::testing {

using tf::testing::B;
using tf::testing::L;
using tf::testing::N;
using tf::testing::S;

// A value in its wire form and back; a failure fails the test.
plugin::server::OptionalValue WireOf(const tf::Value& v, const tf::Type& type);
tf::Value FromWireOf(const plugin::server::OptionalValue& v, const tf::Type& type);

// An object of `type` holding `attributes`, every other attribute null.
tf::Value Object(const tf::Type& type, const std::map<std::string, tf::Value>& attributes);

// The outcome of one Terraform step: the state it leaves and its diagnostics.
struct Step {
  tf::Value state;
  tf::Diagnostics diags;
};

class PlanApplyDriver {
 public:
  // `make_provider` is called twice: once for the schemas the driver reads,
  // once for the provider the server serves.
  explicit PlanApplyDriver(const std::function<Provider()>& make_provider);

  Server& server() { return *server_; }
  // The text log, without line ends.
  std::vector<std::string> Lines() const;

  tf::Type ProviderType() const;
  tf::Type TypeOf(const std::string& type_name) const;

  // Validates and configures the provider with `block`.
  tf::Diagnostics Configure(const std::map<std::string, tf::Value>& block);
  // Plans `config` against `prior` (null: create) and applies the plan.
  Step Apply(const std::string& type_name, const tf::Value& prior, const std::map<std::string, tf::Value>& config);
  Step Destroy(const std::string& type_name, const tf::Value& prior);
  Step Read(const std::string& type_name, const tf::Value& current, const std::string& private_state = "");
  // Import, then the read Terraform runs after it.
  Step Import(const std::string& type_name, const std::string& id);

 private:
  std::shared_ptr<plugin::log::MemorySink> lines_ = std::make_shared<plugin::log::MemorySink>();
  Provider definition_;
  std::unique_ptr<Server> server_;
};

}  // namespace legacy::testing
