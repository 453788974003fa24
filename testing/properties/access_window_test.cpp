// One table over both programs: each call of an apply that changes access
// fails in its turn, and the server never grants more than the prior or
// the applied configuration (access_window.h).
#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "testing/properties/access_window.h"
#include "testing/properties/programs.h"

namespace properties {
namespace access_window_test {

std::string Fault(const AccessCall& call) {
  const std::string target = R"("method": ")" + call.method + R"(", "skip": )" + std::to_string(call.skip);
  if (call.lost) return R"({"kind": "reset", )" + target + "}";
  return R"({"kind": "rpc_body", )" + target +
         R"(, "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", )"
         R"(\"message\": \"refused by the test\", \"data\": {}}}"})";
}

bool Granted(const e2e::Sim& sim, const Grant& grant) {
  return std::all_of(grant.all.begin(), grant.all.end(), [&](const IpaProbe& p) { return Holds(sim, p); });
}

class AccessWindowTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessWindowTest, NoMomentGrantsMoreThanTheConfiguration) {
  const bool brackenfold = GetParam() == "brackenfold";
  const std::vector<AccessRow> rows = brackenfold ? BrackenfoldAccessRows() : QuillmossAccessRows();
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_NE(sim, nullptr) << why;
  e2e::Workspace ws(*sim, brackenfold ? Brackenfold() : Quillmoss());

  std::set<std::tuple<std::string, std::string, std::string>> seeded;
  size_t steps = 0;
  for (const auto& row : rows) {
    steps = std::max(steps, row.steps.size());
    for (const auto& call : row.seed) {
      if (!seeded.insert({call.method, call.args, call.options}).second) continue;
      std::string error;
      CallIpa(*sim, call, &error);
      ASSERT_EQ(error, "") << "seeding " << row.name;
    }
  }

  // The rows' configurations at step s; a row past its last step keeps it.
  auto configs = [&](size_t s) {
    std::string out;
    for (const auto& row : rows) out += row.steps[std::min(s, row.steps.size() - 1)].config;
    return out;
  };
  for (size_t s = 0; s < steps; ++s) {
    size_t calls = 0;
    for (const auto& row : rows) {
      if (s < row.steps.size()) calls = std::max(calls, row.steps[s].calls.size());
    }
    // The c-th call of each row's step fails in the c-th apply; a row whose
    // step has fewer calls applies the step's configuration meanwhile, one
    // whose step has none stays at the step before.
    for (size_t c = 0; c < calls; ++c) {
      std::string config;
      for (const auto& row : rows) {
        if (s >= row.steps.size()) {
          config += row.steps.back().config;
        } else if (!row.steps[s].calls.empty()) {
          if (c < row.steps[s].calls.size()) sim->Fault(Fault(row.steps[s].calls[c]));
          config += row.steps[s].config;
        } else if (s > 0) {
          config += row.steps[s - 1].config;
        }
      }
      sim->ClearLog();
      ws.WriteConfig(config);
      e2e::HostRun failed = ws.Run({"apply"});
      EXPECT_EQ(failed.code, 1) << "step " << s << ", call " << c << ": " << failed.Text();

      for (const auto& row : rows) {
        if (s >= row.steps.size() || c >= row.steps[s].calls.size()) continue;
        const AccessStep& step = row.steps[s];
        const AccessCall& call = step.calls[c];
        const std::string where = row.name + ", step " + std::to_string(s) + ": " + call.method +
                                  (call.lost ? " with its reply lost" : " refused");
        EXPECT_GT(sim->Requests(call.method).size(), static_cast<size_t>(call.skip)) << where << ": never sent";
        for (const Grant& g : step.neither) EXPECT_FALSE(Granted(*sim, g)) << where << ": " << g.what;
        for (const Grant& g : call.narrows ? step.only_after : step.only_before) {
          EXPECT_FALSE(Granted(*sim, g)) << where << ": " << g.what;
        }
      }
    }
    ws.WriteConfig(configs(s));
    e2e::HostRun converged = ws.Run({"apply"});
    ASSERT_EQ(converged.code, 0) << "step " << s << ", the apply after its failures: " << converged.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, AccessWindowTest, ::testing::Values("brackenfold", "quillmoss"),
                         [](const auto& info) { return info.param; });

}  // namespace access_window_test
}  // namespace properties
