/*
 * Starts a child program with its output sent to files, waits for it, and returns the exit status
 * with the text of both files. RunHarness turns a HarnessCall into a command line and an
 * environment and passes them to RunProcess, which does the spawning, the optional interrupt and
 * the waiting. Harness runs in one process share a certificate path in a folder that lasts until
 * the process exits.
 */
#include "testing/kit/harness_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "testing/kit/scratch_dir.h"

extern char** environ;

namespace testkit {

namespace {

constexpr std::string_view kClientCertVariable = "TFHOST_CLIENT_CERT=";

// A folder of this process, removed when it exits.
class ProcessFolder {
 public:
  explicit ProcessFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so `pattern` holds the real path afterwards. On
    // failure root_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~ProcessFolder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A certificate made anew by every run (a P-521 key and its signature) is
// one no plug-in can tell from a shared one; each start still checks it.
std::string SharedClientCertFile() {
  // Static, so the folder is made on the first call and outlives each run that was given its path.
  // Only the path is formed here.
  static const ProcessFolder folder("tfhost-cert");
  return folder.root().empty() ? "" : folder.root() + "/client.pem";
}

bool NamesClientCert(const std::vector<std::string>& env) {
  for (const auto& e : env) {
    if (e.rfind(kClientCertVariable, 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::string HostRun::Text() const {
  return "exit " + std::to_string(code) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

HostRun RunProcess(std::vector<std::string> argv, std::vector<std::string> env, const std::string& stdout_file,
                   const std::string& stderr_file, const std::function<bool()>& interrupt_when) {
  std::vector<char*> cargv;
  // The pointers lead into the strings of `argv` and `env`, which must not change before the
  // spawn.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  HostRun run;
  if (rc != 0) {
    run.err = "cannot start " + argv[0];
    return run;
  }
  int status = 0;
  bool exited = false;
  // Without interrupt_when this loop is skipped and the blocking wait below does the work. With
  // it, the child is polled; after one SIGINT the loop ends, and the wait below gives the child
  // time to shut down by itself.
  while (interrupt_when && !exited) {
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited && interrupt_when()) {
      kill(pid, SIGINT);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child the polling already reaped is gone, so waiting for it again could only fail.
  if (!exited) waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and reports -1, the same code as one that never
  // started.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(stdout_file);
  run.err = ReadFile(stderr_file);
  return run;
}

HostRun RunHarness(const HarnessCall& call) {
  std::vector<std::string> argv = {TFHOST_PATH,
                                   "-dir",
                                   call.config_dir,
                                   "-state",
                                   call.state_file,
                                   "-provider",
                                   call.provider,
                                   "-protocol",
                                   std::to_string(call.protocol),
                                   "-log",
                                   call.provider_log};
  if (!call.rpc_log.empty()) {
    argv.push_back("-rpclog");
    argv.push_back(call.rpc_log);
  }
  argv.insert(argv.end(), call.args.begin(), call.args.end());
  std::vector<std::string> env = call.env;
  // An empty path means the folder could not be made; the run then goes ahead without the
  // variable.
  if (std::string file = SharedClientCertFile(); !file.empty() && !NamesClientCert(env)) {
    env.push_back(std::string(kClientCertVariable) + file);
  }
  return RunProcess(std::move(argv), std::move(env), call.stdout_file, call.stderr_file, call.interrupt_when);
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& dropped_prefixes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    bool dropped = false;
    // The prefix is matched against the whole "NAME=VALUE" text: "TF_" drops each variable
    // starting so, "HOME=" only HOME itself.
    for (const auto& prefix : dropped_prefixes) dropped = dropped || v.rfind(prefix, 0) == 0;
    if (!dropped) out.emplace_back(v);
  }
  return out;
}

}  // namespace testkit
