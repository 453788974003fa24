// Unit-test support for brackenfold's types: the framework's drivers with a
// client of the simulator, and one simulator for each suite.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/tests/e2e_kit.h"
#include "plugin/framework/testing/resource_test_driver.h"
#include "plugin/value/testing/test_values.h"
#include "testing/kit/suite_sim.h"

namespace brackenfold::hosttest {

using fw::testing::Attrs;
using fw::testing::Outcome;
using fw::testing::Text;

using tf::testing::B;
using tf::testing::L;
using tf::testing::NullList;
using tf::testing::S;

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
class SimTest : public ::testkit::SuiteSimTest<e2e::Sim> {
 protected:
  static ClientPtr admin() { return sim().Admin(); }
};

}  // namespace brackenfold::hosttest
