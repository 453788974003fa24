// Start-up and shutdown of the providers users run, as Terraform sees them:
// process start to the handshake line, then to the first schema answered,
// the peak resident memory and thread count at that point, and the time from
// the controller's Shutdown call to the process's exit. Each of our programs
// is measured against a minimal Go provider on the same go-plugin library,
// in one run, the starts alternated (Go, ours, Go, ours, ...) so that drift
// in the machine's load hits both alike; medians are compared.
//
// The host's side runs in a small Go program (host_driver), as in Terraform,
// so a C++ client's own TLS costs do not blur the comparison.
//
//   plugin_start_bench [--rounds=N] [--ours=<binary>]... [--baseline=<binary>] [--driver=<binary>]
//
// Without --ours, brackenfold and quillmoss are measured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  HostDriver(const HostDriver&) = delete;
  HostDriver& operator=(const HostDriver&) = delete;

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

// One start, as the driver reports it.
struct Sample {
  double handshake_ms = 0;
  double schema_ms = 0;
  double peak_rss_kib = 0;
  double threads = 0;
  double shutdown_to_exit_ms = 0;
  double cpu_ms = 0;
};

bool Parse(const std::string& answer, Sample& s) {
  if (answer.rfind("error", 0) == 0) return false;
  std::istringstream fields(answer);
  double handshake_ns = 0, schema_ns = 0, exit_ns = 0, cpu_ns = 0;
  if (!(fields >> handshake_ns >> schema_ns >> s.peak_rss_kib >> s.threads >> exit_ns >> cpu_ns)) return false;
  s.handshake_ms = handshake_ns / 1e6;
  s.schema_ms = schema_ns / 1e6;
  s.shutdown_to_exit_ms = exit_ns / 1e6;
  s.cpu_ms = cpu_ns / 1e6;
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The medians of one program's starts.
struct Medians {
  Sample median;
  size_t count = 0;
};

Medians MediansOf(const std::vector<Sample>& samples) {
  auto of = [&](double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    return Median(v);
  };
  Medians m;
  m.count = samples.size();
  m.median = {of(&Sample::handshake_ms), of(&Sample::schema_ms), of(&Sample::peak_rss_kib),
              of(&Sample::threads),      of(&Sample::shutdown_to_exit_ms), of(&Sample::cpu_ms)};
  return m;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program's name, or its whole path when two measured programs share it
// (a build against an older one).
std::string Label(const std::string& path, const std::vector<std::string>& all) {
  for (const std::string& other : all) {
    if (other != path && BaseName(other) == BaseName(path)) return path;
  }
  return BaseName(path);
}

void PrintRow(const std::string& name, const Medians& m) {
  std::printf("%-22s %5zu %10.2f %10.2f %10.1f %8.0f %12.2f %9.2f\n", name.c_str(), m.count, m.median.handshake_ms,
              m.median.schema_ms, m.median.peak_rss_kib / 1024, m.median.threads, m.median.shutdown_to_exit_ms,
              m.median.cpu_ms);
}

void PrintRatio(const char* what, double ours, double go, const char* unit, const char* goal) {
  std::printf("  %-34s %8.2f %s against %8.2f %s: %.2fx%s\n", what, ours, unit, go, unit, go > 0 ? ours / go : 0,
              goal);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> ours;
  std::string baseline = BASELINE_PROVIDER;
  std::string driver_path = HOST_DRIVER;
  int rounds = 30;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--ours=", 0) == 0) {
      ours.push_back(arg.substr(7));
    } else if (arg.rfind("--baseline=", 0) == 0) {
      baseline = arg.substr(11);
    } else if (arg.rfind("--driver=", 0) == 0) {
      driver_path = arg.substr(9);
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::atoi(arg.c_str() + 9);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds=N] [--ours=<binary>]... [--baseline=<binary>] [--driver=<binary>]\n",
                   argv[0]);
      return 2;
    }
  }
  if (ours.empty()) ours = {BRACKENFOLD_PROVIDER, QUILLMOSS_PROVIDER};
  if (baseline.empty()) {
    std::fprintf(stderr, "no Go baseline provider: pass --baseline=<binary>\n");
    return 2;
  }
  if (rounds < 1) rounds = 1;

  HostDriver driver(driver_path);
  // A first start of each warms the page cache and is not counted.
  std::map<std::string, std::vector<Sample>> samples;
  std::vector<std::string> order;
  for (const std::string& provider : ours) {
    order.push_back(baseline);
    order.push_back(provider);
  }
  for (int round = 0; round <= rounds; ++round) {
    for (const std::string& provider : order) {
      std::string answer = driver.Run(provider);
      Sample s;
      if (!Parse(answer, s)) {
        std::fprintf(stderr, "%s: %s\n", provider.c_str(), answer.c_str());
        return 1;
      }
      if (round > 0) samples[provider].push_back(s);
    }
  }

  std::printf("medians of %d alternated starts each\n", rounds);
  std::printf("%-22s %5s %10s %10s %10s %8s %12s %9s\n", "program", "runs", "handshake", "schema", "peak RSS",
              "threads", "shutdown to", "CPU");
  std::printf("%-22s %5s %10s %10s %10s %8s %12s %9s\n", "", "", "ms", "ms", "MiB", "", "exit ms", "ms");
  Medians go = MediansOf(samples[baseline]);
  PrintRow("Go baseline", go);
  for (const std::string& provider : ours) PrintRow(Label(provider, ours), MediansOf(samples[provider]));
  for (const std::string& provider : ours) {
    Medians m = MediansOf(samples[provider]);
    std::printf("\n%s against the Go baseline:\n", Label(provider, ours).c_str());
    PrintRatio("start to first schema", m.median.schema_ms, go.median.schema_ms, "ms", " (goal <= 0.50)");
    PrintRatio("peak RSS then", m.median.peak_rss_kib / 1024, go.median.peak_rss_kib / 1024, "MiB",
               " (goal <= 1.00)");
    PrintRatio("Shutdown to process exit", m.median.shutdown_to_exit_ms, go.median.shutdown_to_exit_ms, "ms",
               " (goal <= 1.00)");
  }
  return 0;
}
