// Prints each benchmark as usual, then the ratio of each measured run to
// its baseline from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace freeipa::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string measured, baseline, goal;
  };
  explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

  // With repetitions the median stands for the benchmark, so that one
  // disturbed repetition on a shared machine does not decide the ratio.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = TimeOf(r);
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = TimeOf(r);
        medians_.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Pair& p : pairs_) {
      auto m = times_.find(p.measured), b = times_.find(p.baseline);
      if (m == times_.end() || b == times_.end() || b->second == 0) continue;
      std::printf("ratio %s / %s = %.3fx (goal %s)\n", p.measured.c_str(), p.baseline.c_str(),
                  m->second / b->second, p.goal.c_str());
    }
  }

 private:
  // A benchmark timed by the wall clock (UseRealTime: its work spans
  // processes) by that; the others by their thread's CPU time, which on a
  // loaded machine leaves out the waits for a core.
  static double TimeOf(const Run& r) {
    return r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
  }

  std::vector<Pair> pairs_;
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace freeipa::bench
