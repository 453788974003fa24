/*
 * Spawns a child with stdin on /dev/null and stdout and stderr on pipes, and lets a test follow
 * it. Stdout is read on demand by ReadLine, stderr by a background thread into text guarded by a
 * mutex. Wait polls for the exit and keeps the status; from then on the pid is reaped and may
 * belong to another process, so Signal and the destructor send nothing to it.
 */
#include "plugin/transport/testing/plugin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace plugin::transport::testing {

// The stderr text, its lock and the thread that fills it. The thread holds a plain pointer to this
// struct, so it must be joined before the struct goes.
struct PluginProcess::Shared {
  mutable std::mutex mutex;
  std::string stderr_text;
  std::thread reader;
};

namespace {

// An entry without '=' counts as all name, since find then gives npos.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::unique_ptr<PluginProcess> PluginProcess::Start(const Launch& launch) {
  // Later entries replace earlier ones of the same name.
  std::vector<std::string> env;
  auto put = [&env](const std::string& entry) {
    std::string name = NameOf(entry);
    std::erase_if(env, [&name](const std::string& old) { return NameOf(old) == name; });
    env.push_back(entry);
  };
  for (char** entry = environ; *entry != nullptr; ++entry) put(*entry);
  for (const std::string& name : launch.unset) {
    std::erase_if(env, [&name](const std::string& old) { return NameOf(old) == name; });
  }
  for (const std::string& entry : launch.env) put(entry);

  // posix_spawn wants arrays of char* that end in null. The pointers lead into the strings of
  // `env` and `args`, so neither vector may change once its pointers are taken.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {launch.path};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the child. The dup2 actions below make
  // copies at 1 and 2 without that flag, and those are what the child keeps.
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child starts with default signal handling and an empty mask, as a
  // host's child would, whatever this process blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, launch.path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its write ends: while one is open, reads from the pipes never reach end
  // of file and the stderr reader would not finish.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return nullptr;
  }

  std::unique_ptr<PluginProcess> process(new PluginProcess());
  process->pid_ = pid;
  process->stdout_fd_ = out[0];
  process->shared_ = std::make_shared<Shared>();
  process->shared_->reader = std::thread([shared = process->shared_.get(), fd = err[0]] {
    char buffer[4096];
    ssize_t n;
    // End of file gives 0 and ends the loop; a read interrupted by a signal only goes round again.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n <= 0) continue;
      std::lock_guard lock(shared->mutex);
      shared->stderr_text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
  return process;
}

PluginProcess::~PluginProcess() {
  // The kill comes before the join below, because the reader thread ends only at end of file on
  // the child's stderr.
  if (!exit_status_) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (shared_ && shared_->reader.joinable()) shared_->reader.join();
}

std::optional<std::string> PluginProcess::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The buffer comes before the pipe: one read may bring several lines, and later calls must get
    // the rest even if the child writes nothing more. So a timeout of 0 still returns a buffered
    // line.
    if (size_t newline = stdout_buffer_.find('\n'); newline != std::string::npos) {
      std::string line = stdout_buffer_.substr(0, newline);
      stdout_buffer_.erase(0, newline + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{stdout_fd_, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    stdout_buffer_.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<int> PluginProcess::Wait(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // exit(3) gives 3; death by SIGKILL, signal 9, gives 137.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Once the reader is joined, Stderr holds the whole text.
      if (shared_->reader.joinable()) shared_->reader.join();
      return exit_status_;
    }
    // The clock is read after waitpid, so a timeout of 0 still checks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string PluginProcess::Stderr() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->stderr_text;
}

void PluginProcess::Signal(int signal) {
  if (!exit_status_) kill(pid_, signal);
}

long PluginProcess::PeakRssKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // strtol skips the blanks after the 6-character label and stops at the unit. If the file
    // cannot be opened, the loop does not run and 0 comes back.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace plugin::transport::testing
