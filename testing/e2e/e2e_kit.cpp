#include "testing/e2e/e2e_kit.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

std::string Request(const Sim& sim, const std::string& path, const std::string* body) {
  CURL* h = curl_easy_init();
  std::string url = "https://" + sim.addr() + path, out;
  curl_blob blob{const_cast<char*>(sim.ca_pem().data()), sim.ca_pem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (body) curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->c_str());
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return rc == CURLE_OK ? out : "";
}

// The instance object of `addr` in a state file's JSON.
const freeipa::Json* Instance(const freeipa::Json& state, const std::string& addr) {
  if (state.kind() != freeipa::Json::Kind::kObject) return nullptr;
  auto rs = state.as_object().find("resources");
  if (rs == state.as_object().end() || rs->second.kind() != freeipa::Json::Kind::kArray) return nullptr;
  for (const auto& r : rs->second.as_array()) {
    const auto& o = r.as_object();
    auto text = [&](const char* k) {
      auto it = o.find(k);
      return it != o.end() && it->second.kind() == freeipa::Json::Kind::kString ? it->second.as_string()
                                                                                 : std::string();
    };
    std::string key = (text("mode") == "data" ? "data." : "") + text("type") + "." + text("name");
    if (key != addr) continue;
    auto is = o.find("instances");
    if (is == o.end() || is->second.kind() != freeipa::Json::Kind::kArray || is->second.as_array().empty()) {
      return nullptr;
    }
    return &is->second.as_array()[0];
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Sim> Sim::Start(std::string* why) {
  if (access(IPASIM_PATH, X_OK) != 0) {
    *why = "simulator not built (" IPASIM_PATH ")";
    return nullptr;
  }
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {IPASIM_PATH, "-listen", "127.0.0.1:0", "-user", kAdmin, "-password", kAdminPassword, nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, IPASIM_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    *why = "cannot start the simulator";
    return nullptr;
  }
  std::unique_ptr<Sim> sim(new Sim());
  sim->pid_ = pid;
  sim->stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // IPASIM addr=127.0.0.1:PORT ca=FILE
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    if (word.rfind("addr=", 0) == 0) sim->addr_ = word.substr(5);
    if (word.rfind("ca=", 0) == 0) sim->ca_file_ = word.substr(3);
  }
  sim->ca_pem_ = ReadFile(sim->ca_file_);
  if (sim->addr_.empty() || sim->ca_pem_.empty()) {
    *why = "simulator did not announce itself: \"" + line + "\"";
    return nullptr;
  }
  return sim;
}

Sim::~Sim() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Sim::Post(const std::string& path, const std::string& body) const { return Request(*this, path, &body); }
std::string Sim::Get(const std::string& path) const { return Request(*this, path, nullptr); }

void Sim::Fault(const std::string& fault) const {
  std::string reply = Post("/_sim/fault", fault);
  ASSERT_EQ(reply.substr(0, 2), "{}") << "arming " << fault << ": " << reply;
}

void Sim::ClearLog() const { Post("/_sim/log/clear"); }

std::vector<freeipa::Json> Sim::Requests(const std::string& method) const {
  std::vector<freeipa::Json> out;
  auto log = freeipa::Json::Parse(Get("/_sim/log"));
  if (!log.ok() || log->kind() != freeipa::Json::Kind::kArray) return out;
  for (const auto& entry : log->as_array()) {
    const auto& e = entry.as_object();
    auto path = e.find("path");
    auto body = e.find("body");
    if (path == e.end() || path->second.kind() != freeipa::Json::Kind::kString ||
        path->second.as_string() != "/ipa/session/json" || body == e.end() ||
        body->second.kind() != freeipa::Json::Kind::kString) {
      continue;
    }
    auto parsed = freeipa::Json::Parse(body->second.as_string());
    if (!parsed.ok() || parsed->kind() != freeipa::Json::Kind::kObject) continue;
    auto m = parsed->as_object().find("method");
    if (!method.empty() && (m == parsed->as_object().end() || m->second.kind() != freeipa::Json::Kind::kString ||
                            m->second.as_string() != method)) {
      continue;
    }
    out.push_back(std::move(*parsed));
  }
  return out;
}

freeipa::Json Sim::LastOptions(const std::string& method) const {
  auto all = Requests(method);
  if (all.empty()) return nullptr;
  const auto& params = all.back().as_object().at("params").as_array();
  return params.size() == 2 ? params[1] : freeipa::Json();
}

std::shared_ptr<freeipa::Client> Sim::Admin() const {
  if (admin_) return admin_;
  freeipa::Transport::Options options;
  options.root_ca_pem = ca_pem_;
  auto client = freeipa::Connect(addr_, freeipa::Transport::Create(options), kAdmin, kAdminPassword);
  EXPECT_TRUE(client.ok()) << client.status().ToString();
  if (client.ok()) admin_ = *client;
  return admin_;
}

std::string HostRun::Text() const {
  return "exit " + std::to_string(code) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

std::string Plugin::Source() const {
  auto first = address.find('/');
  return first == std::string::npos ? address : address.substr(first + 1);
}

Workspace::Workspace(const Sim& sim, Plugin plugin) : sim_(sim), plugin_(std::move(plugin)) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) != nullptr) root_ = buf.data();
  EXPECT_FALSE(root_.empty()) << "mkdtemp failed";
  fs::create_directories(Path("cfg"));
}

Workspace::~Workspace() {
  std::error_code ec;
  if (!::testing::Test::HasFailure() || std::getenv("E2E_KEEP") == nullptr) fs::remove_all(root_, ec);
}

void Workspace::WriteFile(const std::string& name, const std::string& text) const {
  std::ofstream out(Path(name), std::ios::trunc);
  out << text;
}

std::string Workspace::ProviderBlock() const {
  const std::string trust = plugin_.takes_ca_file ? "  ca_certificate = \"" + sim_.ca_file() + "\"\n"
                                                 : std::string("  insecure       = true\n");
  return "provider \"freeipa\" {\n  host           = \"" + sim_.addr() + "\"\n  username       = \"" + kAdmin +
         "\"\n  password       = \"" + kAdminPassword + "\"\n" + trust + "}\n";
}

void Workspace::WriteConfig(const std::string& body) const { WriteConfig(body, ProviderBlock()); }

void Workspace::WriteConfig(const std::string& body, const std::string& provider) const {
  WriteFile("cfg/main.tf",
            "terraform {\n  required_providers {\n    freeipa = {\n      source = \"" + plugin_.Source() +
                "\"\n    }\n  }\n}\n\n" +
                provider + "\n" + body + "\n");
}

namespace {

HostRun Spawn(const Workspace& ws, std::vector<std::string> argv, std::vector<std::string> vars,
              const std::function<bool()>* interrupt_when = nullptr) {
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (auto& e : vars) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out_path = ws.Path("stdout.txt"), err_path = ws.Path("stderr.txt");
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  while (interrupt_when && !exited) {
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited && (*interrupt_when)()) {
      kill(pid, SIGINT);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!exited) waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

}  // namespace

HostRun Workspace::RunProgram(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {plugin_.path};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(*this, std::move(argv), {});
}

HostRun Workspace::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
  return RunInterrupted(args, nullptr, env);
}

HostRun Workspace::RunInterrupted(const std::vector<std::string>& args, const std::function<bool()>& ready,
                                  const std::map<std::string, std::string>& env) const {
  std::vector<std::string> argv = {TFHOST_PATH,
                                   "-dir",
                                   Path("cfg"),
                                   "-state",
                                   Path("state.json"),
                                   "-provider",
                                   plugin_.address + "=" + plugin_.path,
                                   "-protocol",
                                   std::to_string(plugin_.protocol),
                                   "-log",
                                   Path("provider.log")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    if (v.rfind("FREEIPA_", 0) == 0 || v.rfind("TF_LOG", 0) == 0) continue;
    vars.emplace_back(v);
  }
  vars.push_back("TF_LOG=trace");
  for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
  return Spawn(*this, std::move(argv), std::move(vars), ready ? &ready : nullptr);
}

std::optional<freeipa::Json> Workspace::Attr(const std::string& addr, const std::string& attribute) const {
  auto state = freeipa::Json::Parse(ReadFile(Path("state.json")));
  if (!state.ok()) return std::nullopt;
  const freeipa::Json* instance = Instance(*state, addr);
  if (instance == nullptr) return std::nullopt;
  const auto& attrs = instance->as_object().at("attributes").as_object();
  auto it = attrs.find(attribute);
  return it == attrs.end() ? freeipa::Json() : it->second;
}

bool Workspace::InState(const std::string& addr) const { return Attr(addr, "id").has_value(); }

bool Workspace::Tainted(const std::string& addr) const {
  auto state = freeipa::Json::Parse(ReadFile(Path("state.json")));
  if (!state.ok()) return false;
  const freeipa::Json* instance = Instance(*state, addr);
  if (instance == nullptr) return false;
  auto it = instance->as_object().find("status");
  return it != instance->as_object().end() && it->second == freeipa::Json("tainted");
}

std::string Workspace::ProviderLog() const { return ReadFile(Path("provider.log")); }

void Workspace::ExpectLogFree(const std::vector<std::string>& secrets) const {
  std::string log = ProviderLog();
  EXPECT_FALSE(log.empty()) << "no provider log";
  for (const auto& s : secrets) {
    EXPECT_EQ(log.find(s), std::string::npos) << "\"" << s << "\" appears in the provider log";
  }
}

void SimTest::SetUp() {
  std::string why;
  sim = Sim::Start(&why);
  ASSERT_TRUE(sim) << why;
  ws = std::make_unique<Workspace>(*sim, plugin_);
}

void SimTest::TearDown() {
  if (ws && !ws->ProviderLog().empty()) ws->ExpectLogFree(secrets);
}

HostRun SimTest::Must(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  HostRun r = ws->Run(args, env);
  EXPECT_EQ(r.code, 0) << r.Text();
  return r;
}

HostRun SimTest::MustFail(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  HostRun r = ws->Run(args, env);
  EXPECT_EQ(r.code, 1) << r.Text();
  return r;
}

}  // namespace e2e
