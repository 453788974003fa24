/*
 * Runs the host harness in a scratch directory and turns the files it leaves there into values
 * that tests can compare. Run gives each call the same configuration, store and log paths, while
 * the caller names the state file, so several states can share one store. Attr, InState and
 * SchemaVersion find an instance through FindInstance, and Rpcs reads the call log. These queries
 * parse the files anew on each call and keep nothing, so they show whatever is on disk at that
 * moment.
 */
#include "plugin/framework/testing/testprovider/host_env.h"

#include <simdjson.h>

#include <filesystem>
#include <sstream>

namespace fwtest {

namespace fs = std::filesystem;

namespace {

// The instance attributes of `addr` (TYPE.NAME or data.TYPE.NAME), if any.
bool FindInstance(simdjson::dom::parser& parser, const std::string& state_text, const std::string& addr,
                  simdjson::dom::object* instance) {
  // The object handed back points into memory owned by `parser`, so the caller has to keep the
  // parser alive, and must not parse with it again, while using the instance.
  simdjson::dom::element doc;
  if (parser.parse(state_text).get(doc) != simdjson::SUCCESS) return false;
  simdjson::dom::array resources;
  if (doc["resources"].get_array().get(resources) != simdjson::SUCCESS) return false;
  for (simdjson::dom::element r : resources) {
    std::string_view mode, type, name;
    // get returns an error code that is nonzero on failure, so an entry lacking one of the three
    // strings is skipped.
    if (r["mode"].get(mode) || r["type"].get(type) || r["name"].get(name)) continue;
    // A managed resource gives "fwtest_thing.a", a data source "data.fwtest_thing.d".
    std::string key = (mode == "data" ? "data." : "") + std::string(type) + "." + std::string(name);
    if (key != addr) continue;
    simdjson::dom::array instances;
    // A resource listed without instances counts as not found. Of several instances only the first
    // is looked at.
    if (r["instances"].get_array().get(instances) || instances.size() == 0) return false;
    return instances.at(0).get_object().get(*instance) == simdjson::SUCCESS;
  }
  return false;
}

}  // namespace

std::string RpcRecord::Field(const std::string& name) const {
  simdjson::dom::parser parser;
  simdjson::dom::element doc, v;
  // The kept line is parsed again on each call. Strings keep their quotes in the result, so a
  // field holding alpha compares equal to "alpha" with the quotes, and a number 0 to a plain 0.
  if (parser.parse(line).get(doc) || doc[name].get(v)) return "null";
  return simdjson::minify(v);
}

HostEnv::HostEnv(int protocol) : protocol_(protocol) { fs::create_directories(Path("cfg")); }

void HostEnv::WriteConfig(const std::string& tf) const { WriteFile("cfg/main.tf", tf); }

void HostEnv::WriteFile(const std::string& name, const std::string& text) const { dir_.WriteFile(name, text); }

HostRun HostEnv::Run(const std::vector<std::string>& args, const std::string& state) const {
  testkit::HarnessCall call{.config_dir = Path("cfg"),
                            .state_file = Path(state),
                            .provider = std::string("example/fwtest=") + FW_TESTPROVIDER_PATH,
                            .protocol = protocol_,
                            .provider_log = Path("provider.log"),
                            .rpc_log = Path("rpc.jsonl"),
                            .args = args,
                            .env = testkit::EnvironmentWithout({}),
                            .stdout_file = Path("stdout.txt"),
                            .stderr_file = Path("stderr.txt")};
  // The provider falls back to this variable when its configuration sets no store, so the test
  // configurations need not name a directory.
  call.env.push_back("FWTEST_STORE=" + Path("store"));
  call.env.push_back("TF_LOG_PROVIDER=DEBUG");
  return testkit::RunHarness(call);
}

std::string HostEnv::Attr(const std::string& addr, const std::string& attribute,
                          const std::string& state) const {
  simdjson::dom::parser parser;
  std::string text = testkit::ReadFile(Path(state));
  simdjson::dom::object instance;
  if (!FindInstance(parser, text, addr, &instance)) return "<none>";
  simdjson::dom::element v;
  if (instance["attributes"][attribute].get(v)) return "null";
  return simdjson::minify(v);
}

bool HostEnv::InState(const std::string& addr, const std::string& state) const {
  // Any attribute would do: a resource in state without an id gives "null", which still counts as
  // present.
  return Attr(addr, "id", state) != "<none>";
}

int HostEnv::SchemaVersion(const std::string& addr, const std::string& state) const {
  simdjson::dom::parser parser;
  std::string text = testkit::ReadFile(Path(state));
  simdjson::dom::object instance;
  int64_t version = -1;
  // The result is -1 both when the resource is missing and when its version cannot be read as an
  // integer.
  if (FindInstance(parser, text, addr, &instance) && instance["schema_version"].get(version)) version = -1;
  return static_cast<int>(version);
}

std::vector<RpcRecord> HostEnv::Rpcs(const std::string& walk) const {
  std::vector<RpcRecord> out;
  std::istringstream lines(testkit::ReadFile(Path("rpc.jsonl")));
  simdjson::dom::parser parser;
  for (std::string line; std::getline(lines, line);) {
    simdjson::dom::element doc;
    // A line that is not valid JSON is skipped, so one broken record does not hide the others.
    if (parser.parse(line).get(doc)) continue;
    RpcRecord r;
    std::string_view s;
    // A field that is absent or not a string leaves the member empty, which is how records without
    // an address come about.
    if (!doc["walk"].get(s)) r.walk = s;
    if (!doc["rpc"].get(s)) r.rpc = s;
    if (!doc["addr"].get(s)) r.addr = s;
    r.line = line;
    if (walk.empty() || r.walk == walk) out.push_back(std::move(r));
  }
  return out;
}

// Empties the log, so that later lookups see only the calls of the runs that follow.
void HostEnv::ResetRpcLog() const { WriteFile("rpc.jsonl", ""); }

}  // namespace fwtest
