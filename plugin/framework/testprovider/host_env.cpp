/*
 * Runs the host harness as a child process in a temporary directory and reads back the files it
 * leaves there. The constructor makes the directory and the destructor deletes it, so results on
 * disk last only as long as the object. A test writes its configuration, calls Run, and then
 * queries the state file through Attr, InState and SchemaVersion, or the RPC log through Rpcs.
 * These queries read the files afresh, so they reflect the latest run.
 */
#include "plugin/framework/testprovider/host_env.h"

#include <fcntl.h>
#include <simdjson.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fwtest {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so querying state before any run ends as
// "not found".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The instance attributes of `addr` (TYPE.NAME or data.TYPE.NAME), if any.
bool FindInstance(simdjson::dom::parser& parser, const std::string& state_text, const std::string& addr,
                  simdjson::dom::object* instance) {
  // The object handed back points into memory owned by the parser. That is why the caller supplies
  // the parser, which must outlive the object and not parse again while it is in use.
  simdjson::dom::element doc;
  if (parser.parse(state_text).get(doc) != simdjson::SUCCESS) return false;
  simdjson::dom::array resources;
  if (doc["resources"].get_array().get(resources) != simdjson::SUCCESS) return false;
  for (simdjson::dom::element r : resources) {
    std::string_view mode, type, name;
    // simdjson error codes are nonzero on failure, so an entry lacking one of these fields is
    // skipped.
    if (r["mode"].get(mode) || r["type"].get(type) || r["name"].get(name)) continue;
    // A managed fwtest_thing named a gives "fwtest_thing.a"; in data mode it gives
    // "data.fwtest_thing.a".
    std::string key = (mode == "data" ? "data." : "") + std::string(type) + "." + std::string(name);
    if (key != addr) continue;
    simdjson::dom::array instances;
    // Only the first instance is looked at, and a resource with none counts as absent.
    if (r["instances"].get_array().get(instances) || instances.size() == 0) return false;
    return instances.at(0).get_object().get(*instance) == simdjson::SUCCESS;
  }
  return false;
}

}  // namespace

std::string HostRun::Text() const {
  return "exit " + std::to_string(code) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

std::string RpcRecord::Field(const std::string& name) const {
  simdjson::dom::parser parser;
  simdjson::dom::element doc, v;
  // Copied out as text because the parsed document ends with this call. Strings keep their JSON
  // quotes.
  if (parser.parse(line).get(doc) || doc[name].get(v)) return "null";
  return simdjson::minify(v);
}

HostEnv::HostEnv(int protocol) : protocol_(protocol) {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/fwtest-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = buf.data();
  fs::create_directories(Path("cfg"));
}

HostEnv::~HostEnv() {
  // Taking an error code keeps a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void HostEnv::WriteConfig(const std::string& tf) const { WriteFile("cfg/main.tf", tf); }

void HostEnv::WriteFile(const std::string& name, const std::string& text) const {
  std::ofstream out(Path(name), std::ios::trunc);
  out << text;
}

HostRun HostEnv::Run(const std::vector<std::string>& args, const std::string& state) const {
  std::vector<std::string> argv = {TFHOST_PATH,
                                   "-dir",
                                   Path("cfg"),
                                   "-state",
                                   Path(state),
                                   "-provider",
                                   std::string("example/fwtest=") + FW_TESTPROVIDER_PATH,
                                   "-protocol",
                                   std::to_string(protocol_),
                                   "-log",
                                   Path("provider.log"),
                                   "-rpclog",
                                   Path("rpc.jsonl")};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers refer to the strings in argv, so argv must be complete before this loop and
  // stay unchanged until the spawn. The same holds for env and cenv.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("FWTEST_STORE=" + Path("store"));
  env.push_back("TF_LOG_PROVIDER=DEBUG");
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string out_path = Path("stdout.txt"), err_path = Path("stderr.txt");
  // Output goes to files and not pipes, so the child cannot block on a full pipe while the parent
  // waits. Each run truncates them.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  HostRun run;
  // code keeps its initial -1 here.
  if (rc != 0) {
    run.err = "cannot start " + argv[0];
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

std::string HostEnv::Attr(const std::string& addr, const std::string& attribute,
                          const std::string& state) const {
  simdjson::dom::parser parser;
  std::string text = ReadFile(Path(state));
  simdjson::dom::object instance;
  // Keeps a missing resource apart from a missing attribute, which gives "null". InState relies on
  // the difference: a resource without an id attribute still counts as present.
  if (!FindInstance(parser, text, addr, &instance)) return "<none>";
  simdjson::dom::element v;
  if (instance["attributes"][attribute].get(v)) return "null";
  return simdjson::minify(v);
}

bool HostEnv::InState(const std::string& addr, const std::string& state) const {
  return Attr(addr, "id", state) != "<none>";
}

int HostEnv::SchemaVersion(const std::string& addr, const std::string& state) const {
  simdjson::dom::parser parser;
  std::string text = ReadFile(Path(state));
  simdjson::dom::object instance;
  int64_t version = -1;
  // -1 stands for both a missing resource and an unreadable version.
  if (FindInstance(parser, text, addr, &instance) && instance["schema_version"].get(version)) version = -1;
  return static_cast<int>(version);
}

std::vector<RpcRecord> HostEnv::Rpcs(const std::string& walk) const {
  std::vector<RpcRecord> out;
  std::istringstream lines(ReadFile(Path("rpc.jsonl")));
  simdjson::dom::parser parser;
  for (std::string line; std::getline(lines, line);) {
    simdjson::dom::element doc;
    // Lines that are not valid JSON are passed over. In valid ones, a missing field leaves its
    // member empty.
    if (parser.parse(line).get(doc)) continue;
    RpcRecord r;
    std::string_view s;
    if (!doc["walk"].get(s)) r.walk = s;
    if (!doc["rpc"].get(s)) r.rpc = s;
    if (!doc["addr"].get(s)) r.addr = s;
    r.line = line;
    // An empty walk selects every record.
    if (walk.empty() || r.walk == walk) out.push_back(std::move(r));
  }
  return out;
}

// Lets a test look only at the calls made after this point.
void HostEnv::ResetRpcLog() const { WriteFile("rpc.jsonl", ""); }

}  // namespace fwtest
