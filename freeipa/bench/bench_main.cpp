/*
 * Runs the registered benchmarks through a reporter that adds two ratios, skipping a pair when
 * either name has no recorded time.
 */
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  freeipa::bench::RatioReporter reporter({
      {"BM_UserShow/real_time", "BM_BareCurlPost/real_time", "<= 1.10x"},
      {"BM_DecodeUserFind10k", "BM_SimdjsonParse10k", "<= 3x, aim <= 2x"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
