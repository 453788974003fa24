// The fixture for tests that share one simulator per suite: started before
// the suite's first test, reset (directory, request log, faults) before
// each test, stopped after the suite. `Sim` is SimProcess or a class
// derived from it (a library level's, with its admin client).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/kit/sim_process.h"

namespace testkit {

template <class Sim = SimProcess>
class SuiteSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    sim_ = SimProcess::Start<Sim>(&why);
    if (!sim_) ADD_FAILURE() << why;
  }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    sim_->Reset();
  }

  static bool has_sim() { return sim_ != nullptr; }
  static const Sim& sim() { return *sim_; }

 private:
  static inline std::unique_ptr<Sim> sim_;
};

}  // namespace testkit
