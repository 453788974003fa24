// Starting a plug-in the way the host does, for tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plugin::transport::testing {

struct Launch {
  std::string path;
  std::vector<std::string> args;
  // "NAME=value" entries added to this process's environment; a later entry
  // replaces an earlier one of the same name.
  std::vector<std::string> env;
  // Names removed from the inherited environment (before `env` is added).
  std::vector<std::string> unset;
};

// A running child with its stdout and stderr on pipes; stderr is collected in
// the background so the child never blocks on it. Killed if still running
// when destroyed.
class PluginProcess {
 public:
  static std::unique_ptr<PluginProcess> Start(const Launch& launch);
  ~PluginProcess();

  pid_t pid() const { return pid_; }
  // The next stdout line without its newline; nullopt on timeout or end of output.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // The exit status (128 + signal number after a signal); nullopt on timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Everything written to stderr so far (all of it once Wait returned).
  std::string Stderr() const;
  void Signal(int signal);
  // Peak resident set size in KiB while the process runs; 0 when unknown.
  long PeakRssKiB() const;

 private:
  struct Shared;
  PluginProcess() = default;

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string stdout_buffer_;
  std::optional<int> exit_status_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace plugin::transport::testing
