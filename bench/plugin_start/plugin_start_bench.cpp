// Start-up cost of a provider as Terraform sees it: process start to the
// handshake line, then to the first GetProviderSchema answered, and the peak
// resident memory at that point. Our test provider against a minimal Go
// provider on the same go-plugin library, measured in the same run.
//
// The host's side runs in a small Go program (host_driver), as in Terraform,
// so a C++ client's own TLS costs do not blur the comparison.
//
//   plugin_start_bench [--ours=<binary>] [--baseline=<binary>] [--driver=<binary>] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

extern char** environ;

namespace {

// The driver process: one provider path in, one result line out.
class HostDriver {
 public:
  explicit HostDriver(const std::string& path) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~HostDriver() {
    if (to_ != nullptr) fclose(to_);
    if (from_ != nullptr) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // The driver's answer for one start of `provider`.
  std::string Run(const std::string& provider) {
    if (pid_ <= 0 || to_ == nullptr || from_ == nullptr) return "error host driver not running";
    std::fprintf(to_, "%s\n", provider.c_str());
    std::fflush(to_);
    char line[512];
    if (std::fgets(line, sizeof line, from_) == nullptr) return "error host driver ended";
    std::string answer(line);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

void StartToFirstSchema(benchmark::State& state, HostDriver* driver, std::string provider) {
  double handshake_ms = 0;
  double peak_rss_kib = 0;
  for (auto _ : state) {
    std::string answer = driver->Run(provider);
    std::istringstream fields(answer);
    double to_handshake_ns = 0;
    double to_schema_ns = 0;
    double rss_kib = 0;
    if (answer.rfind("error", 0) == 0 || !(fields >> to_handshake_ns >> to_schema_ns >> rss_kib)) {
      state.SkipWithError((provider + ": " + answer).c_str());
      break;
    }
    state.SetIterationTime(to_schema_ns / 1e9);
    handshake_ms += to_handshake_ns / 1e6;
    peak_rss_kib += rss_kib;
  }
  state.counters["handshake_ms"] = benchmark::Counter(handshake_ms, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kib"] = benchmark::Counter(peak_rss_kib, benchmark::Counter::kAvgIterations);
}

struct Measured {
  double seconds = 0;
  double peak_rss_kib = 0;
};

// Prints the usual table and keeps each benchmark's figures for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregates follow their repetitions, so with repetitions the mean wins.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      Measured& m = measured_[run.run_name.function_name];
      m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto rss = run.counters.find("peak_rss_kib");
      if (rss != run.counters.end()) m.peak_rss_kib = rss->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::map<std::string, Measured>& measured() const { return measured_; }

 private:
  std::map<std::string, Measured> measured_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string ours = OUR_PROVIDER;
  std::string baseline = BASELINE_PROVIDER;
  std::string driver_path = HOST_DRIVER;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--ours=", 0) == 0) {
      ours = arg.substr(7);
    } else if (arg.rfind("--baseline=", 0) == 0) {
      baseline = arg.substr(11);
    } else if (arg.rfind("--driver=", 0) == 0) {
      driver_path = arg.substr(9);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (baseline.empty()) {
    std::fprintf(stderr, "no Go baseline provider: pass --baseline=<binary>\n");
    return 2;
  }

  HostDriver driver(driver_path);
  benchmark::RegisterBenchmark("start_to_first_schema/go_baseline", StartToFirstSchema, &driver, baseline)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("start_to_first_schema/ours", StartToFirstSchema, &driver, ours)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& measured = reporter.measured();
  auto base = measured.find("start_to_first_schema/go_baseline");
  auto mine = measured.find("start_to_first_schema/ours");
  if (base == measured.end() || mine == measured.end() || base->second.seconds <= 0 ||
      base->second.peak_rss_kib <= 0) {
    std::fprintf(stderr, "both benchmarks must run to report ratios\n");
    return 1;
  }
  std::printf("\nstart to first GetProviderSchema: ours %.2f ms, Go baseline %.2f ms, ratio %.2f (goal <= 0.50)\n",
              mine->second.seconds * 1e3, base->second.seconds * 1e3, mine->second.seconds / base->second.seconds);
  std::printf("peak RSS after it:                 ours %.1f MiB, Go baseline %.1f MiB, ratio %.2f (goal <= 1.00)\n",
              mine->second.peak_rss_kib / 1024, base->second.peak_rss_kib / 1024,
              mine->second.peak_rss_kib / base->second.peak_rss_kib);
  return 0;
}
