// The fixture for tests that each start a simulator of their own: started
// before the test, stopped after it. As with SuiteSimTest, a simulator that
// cannot start fails the test, so a missing one cannot pass a run. A
// fixture that extends SetUp calls this one through
// ASSERT_NO_FATAL_FAILURE(PerTestSimTest::SetUp()).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/kit/sim_process.h"

namespace testkit {

template <class Sim = SimProcess>
class PerTestSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    sim_ = SimProcess::Start<Sim>(&why);
    ASSERT_NE(sim_, nullptr) << why;
  }

  std::unique_ptr<Sim> sim_;
};

}  // namespace testkit
