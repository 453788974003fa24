// Test support for the host types: the framework's drivers with a client
// of the simulator, and one simulator for each suite.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/tests/e2e_kit.h"
#include "plugin/framework/resource_test_driver.h"

namespace brackenfold::hosttest {

using fw::testing::Attrs;
using fw::testing::Outcome;
using fw::testing::Text;

inline tf::Value S(std::string s) { return tf::Value::StringVal(std::move(s)); }
inline tf::Value B(bool b) { return tf::Value::BoolVal(b); }
inline tf::Value L(const std::vector<std::string>& items) { return tf::Value::StringList(items); }
inline tf::Value NullList() { return tf::Value::Null(tf::Type::List(tf::Type::String())); }

// The framework's drivers, configured with `client` as the provider's data
// (none when null).
class ResourceDriver : public fw::testing::ResourceDriver {
 public:
  ResourceDriver(std::unique_ptr<fw::Resource> resource, const ClientPtr& client)
      : fw::testing::ResourceDriver(std::move(resource)) {
    EXPECT_TRUE(Configure(client ? std::any(client) : std::any()).empty());
  }
};

class DataSourceDriver : public fw::testing::DataSourceDriver {
 public:
  DataSourceDriver(std::unique_ptr<fw::DataSource> source, const ClientPtr& client)
      : fw::testing::DataSourceDriver(std::move(source)) {
    EXPECT_TRUE(Configure(client ? std::any(client) : std::any()).empty());
  }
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
