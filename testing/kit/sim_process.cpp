/*
 * Runs the simulator as a child process and talks to its control endpoints over HTTPS. Launch
 * spawns it with pipes on its standard input and output, reads one line announcing the address and
 * CA file, and only then creates the connection that Post and Get share. The log readers build on
 * Get: LogEntries filters the log by path, Requests parses the bodies of those entries, and
 * LastOptions takes the last of them. The destructor undoes Launch, and also cleans up after one
 * that failed halfway.
 */
#include "testing/kit/sim_process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "testing/kit/harness_run.h"
#include "testing/kit/scratch_dir.h"

namespace testkit {
namespace {

// curl takes any return value other than the full byte count as a write error and aborts the
// transfer.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// This process's environment, and one thread for the simulator's Go code
// unless GOMAXPROCS says otherwise: its handlers still serve every request
// at once, while idle threads looking for work cost a fifth of its CPU.
std::vector<std::string> SimEnvironment() {
  std::vector<std::string> env = EnvironmentWithout({});
  bool named = false;
  // The "=" in the prefix keeps a variable whose name merely begins the same from matching.
  for (const auto& e : env) named = named || e.rfind("GOMAXPROCS=", 0) == 0;
  if (!named) env.push_back("GOMAXPROCS=1");
  return env;
}

// Callers check with this before at() and as_string(), so that a log entry lacking the key or
// holding another type is skipped.
bool IsText(const freeipa::Json::Object& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->second.kind() == freeipa::Json::Kind::kString;
}

}  // namespace

// One connection to the control endpoints for the simulator's life: a test
// makes a dozen requests or more, and a TLS handshake for each cost ten
// times the request. Requests from several threads take turns.
class SimProcess::Control {
 public:
  Control() : handle_(curl_easy_init()) {}
  ~Control() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The reply body; "" on a transport failure.
  std::string Request(const std::string& url, const std::string& ca_pem, const std::string* body) {
    // A curl easy handle must not be used by two threads at once, so the lock is held for the
    // whole transfer.
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr) return "";
    std::string out;
    curl_blob blob{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
    // A reset keeps the open connection.
    curl_easy_reset(handle_);
    // The reset cleared every option, so each request sets all of them again. Without it a GET
    // after a POST would still be a POST, pointing at a body that may be gone.
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_CAINFO_BLOB, &blob);
    // An empty proxy string also overrides proxy variables in the environment, which could
    // otherwise divert these loopback requests.
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &out);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
    // Setting the fields is what makes the request a POST. curl keeps only the pointer, so the
    // body must live until the transfer ends.
    if (body) curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body->c_str());
    CURLcode rc = curl_easy_perform(handle_);
    curl_slist_free_all(headers);
    // An HTTP error status still counts as CURLE_OK here, so its reply body reaches the caller.
    return rc == CURLE_OK ? out : "";
  }

 private:
  std::mutex mutex_;
  CURL* handle_;
};

bool SimProcess::Launch(std::string* why) {
  if (access(IPASIM_PATH, X_OK) != 0) {
    *why = "simulator not built (" IPASIM_PATH ")";
    return false;
  }
  int in[2], out[2];
  // Close-on-exec leaves the child only the two ends duplicated onto its descriptors 0 and 1. If
  // it inherited the write end of its own input, it would not see end of file when this process
  // closes its end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {IPASIM_PATH, "-listen", "127.0.0.1:0", "-user", kAdmin, "-password", kAdminPassword, nullptr};
  std::vector<std::string> env = SimEnvironment();
  std::vector<char*> cenv;
  // These pointers refer into the strings of env, which must stay unchanged until the spawn
  // returns.
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, IPASIM_PATH, &actions, nullptr, const_cast<char**>(argv), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With the parent's copy of the write end closed, the read below ends at end of file if the
  // child exits without announcing itself.
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    *why = "cannot start the simulator";
    return false;
  }
  // Stored before the announcement is read, so that the destructor stops and reaps the child if a
  // later step fails.
  pid_ = pid;
  stdin_fd_ = in[1];  // the simulator lives while this stays open
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // IPASIM addr=127.0.0.1:PORT ca=FILE
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    if (word.rfind("addr=", 0) == 0) addr_ = word.substr(5);
    if (word.rfind("ca=", 0) == 0) ca_file_ = word.substr(3);
  }
  ca_pem_ = ReadFile(ca_file_);
  if (addr_.empty() || ca_pem_.empty()) {
    *why = "simulator did not announce itself: \"" + line + "\"";
    return false;
  }
  control_ = std::make_unique<Control>();
  return true;
}

std::string SimProcess::Request(const std::string& path, const std::string* body) const {
  if (control_ == nullptr) return "";
  return control_->Request("https://" + addr_ + path, ca_pem_, body);
}

SimProcess::SimProcess() = default;

SimProcess::~SimProcess() {
  // The connection goes first, while the simulator still runs. waitpid then reaps the child, so
  // none is left as a zombie.
  control_.reset();
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string SimProcess::Post(const std::string& path, const std::string& body) const {
  return Request(path, &body);
}
std::string SimProcess::Get(const std::string& path) const { return Request(path, nullptr); }

void SimProcess::Reset() const { Post("/_sim/reset"); }

void SimProcess::Fault(const std::string& fault) const {
  std::string reply = Post("/_sim/fault", fault);
  // The assertion returns from this function only. The calling test goes on, marked as failed.
  ASSERT_EQ(reply.substr(0, 2), "{}") << "arming " << fault << ": " << reply;
}

void SimProcess::ClearLog() const { Post("/_sim/log/clear"); }

std::vector<freeipa::Json> SimProcess::Requests(const std::string& method) const {
  std::vector<freeipa::Json> out;
  for (const auto& entry : LogEntries("/ipa/session/json")) {
    const auto& e = entry.as_object();
    if (!IsText(e, "body")) continue;
    auto parsed = freeipa::Json::Parse(e.at("body").as_string());
    if (!parsed.ok() || parsed->kind() != freeipa::Json::Kind::kObject) continue;
    // An empty method accepts every parsed object, even one without a method name.
    if (!method.empty() && (!IsText(parsed->as_object(), "method") ||
                            parsed->as_object().at("method").as_string() != method)) {
      continue;
    }
    out.push_back(std::move(*parsed));
  }
  return out;
}

freeipa::Json SimProcess::LastOptions(const std::string& method) const {
  auto all = Requests(method);
  if (all.empty()) return nullptr;
  const auto& params = all.back().as_object().at("params").as_array();
  // FreeIPA's params are a pair, the positional arguments and then the keyword object. Any other
  // length yields null.
  return params.size() == 2 ? params[1] : freeipa::Json();
}

void SimProcess::WaitUntilAnswered() const {
  auto answered = [&] {
    const auto log = LogEntries("/ipa/session/json");
    // An entry without a finish time, or with a null one, is still running. An empty log counts as
    // answered.
    return std::none_of(log.begin(), log.end(), [](const freeipa::Json& e) {
      const auto& entry = e.as_object();
      auto finished = entry.find("finished_us");
      return finished == entry.end() || finished->second.is_null();
    });
  };
  // Running out of tries is not reported, so a caller cannot tell it from success.
  for (int i = 0; i < 500 && !answered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<freeipa::Json> SimProcess::LogEntries(const std::string& path) const {
  std::vector<freeipa::Json> out;
  auto log = freeipa::Json::Parse(Get("/_sim/log"));
  if (!log.ok() || log->kind() != freeipa::Json::Kind::kArray) return out;
  for (const auto& entry : log->as_array()) {
    if (entry.kind() != freeipa::Json::Kind::kObject) continue;
    const auto& e = entry.as_object();
    if (!IsText(e, "path") || e.at("path").as_string() != path) continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace testkit
