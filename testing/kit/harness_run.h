// Runs the Terraform host harness (tfhost), or any program, as a child
// process and collects what it printed. Level-free: the provider tests of
// every library level and the framework's own tests share it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testkit {

struct HostRun {
  int code = -1;  // exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
  std::string Text() const;  // for failure messages
};

// One run of the harness against one provider program.
struct HarnessCall {
  std::string config_dir{};
  std::string state_file{};
  std::string provider{};  // "ADDRESS=PROGRAM"
  int protocol = 6;
  std::string provider_log{};
  std::string rpc_log{};  // none when empty
  std::vector<std::string> args{};
  std::vector<std::string> env{};  // the child's whole environment, "NAME=VALUE"
  // Where the harness's output goes before it is read back.
  std::string stdout_file{}, stderr_file{};
  // Asked every 10 ms while the harness runs; one Ctrl-C (SIGINT) goes to
  // it the first time this returns true. None: no interrupt.
  std::function<bool()> interrupt_when{};
};

// Runs within one test process offer the plug-ins one AutoMTLS client
// certificate (the harness's TFHOST_CLIENT_CERT, in a folder removed when
// the process exits), unless `call.env` names a file of its own.
HostRun RunHarness(const HarnessCall& call);

// `argv` with `env`, stdin from /dev/null and the output through the
// files named.
HostRun RunProcess(std::vector<std::string> argv, std::vector<std::string> env, const std::string& stdout_file,
                   const std::string& stderr_file, const std::function<bool()>& interrupt_when = nullptr);

// This process's environment, less the variables whose names start with one
// of `dropped_prefixes`.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& dropped_prefixes);

}  // namespace testkit
