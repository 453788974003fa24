/*
 * Runs a provider program through the host harness against a simulator and checks what came of it.
 * SimTest::SetUp starts the simulator and then the Workspace that points at it; a test writes
 * cfg/main.tf and runs commands, which all pass through RunHarness. A run leaves state.json and
 * provider.log in the workspace, where Attr, InState, Tainted and ExpectLogFree read them afresh
 * on each call. For most applies the harness's RPC log is also compared with the simulator's own
 * log.
 */
#include "testing/e2e/e2e_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/e2e/no_op_allowances.h"
#include "testing/kit/planned_change_check.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The instance object of `addr` in a state file's JSON.
const freeipa::Json* Instance(const freeipa::Json& state, const std::string& addr) {
  // The result points into `state`, which must outlive it. Only the first instance is returned;
  // null means that the resource is missing, has no instances, or the state has another shape.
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
    // A data source gets the prefix "data.", so it never answers for a managed resource of the
    // same type and name.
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

// The command of a harness run: its first argument that is no option.
std::string Command(const std::vector<std::string>& args) {
  // For {"-v", "apply"} this is "apply". An option's separate value would be taken for the
  // command, so such options belong after it.
  auto it = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !a.starts_with("-"); });
  return it == args.end() ? std::string() : *it;
}

bool NamesRpcLog(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "-rpclog") != args.end();
}

}  // namespace

std::shared_ptr<freeipa::Client> Sim::Admin() const {
  // The client is made on first use and shared afterwards. A failed login is not kept: the test
  // records a failure, the caller gets null, and the next call tries again.
  if (admin_) return admin_;
  freeipa::Transport::Options options;
  options.root_ca_pem = ca_pem();
  auto client = freeipa::Connect(addr(), freeipa::Transport::Create(options), kAdmin, kAdminPassword);
  EXPECT_TRUE(client.ok()) << client.status().ToString();
  if (client.ok()) admin_ = *client;
  return admin_;
}

std::string Plugin::Source() const {
  // Cuts the host off at the first slash: "registry.terraform.io/NAMESPACE/freeipa" becomes
  // "NAMESPACE/freeipa". An address without a slash is returned whole.
  auto first = address.find('/');
  return first == std::string::npos ? address : address.substr(first + 1);
}

Workspace::Workspace(const Sim& sim, Plugin plugin) : sim_(sim), plugin_(std::move(plugin)) {
  // WriteConfig puts main.tf in this folder, and the harness is given it as its configuration
  // directory.
  fs::create_directories(Path("cfg"));
}

Workspace::~Workspace() = default;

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

HostRun Workspace::RunProgram(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {plugin_.path};
  argv.insert(argv.end(), args.begin(), args.end());
  // The output files are the same ones a harness run uses, so read the HostRun rather than the
  // files when the two are mixed.
  return testkit::RunProcess(std::move(argv), {}, Path("stdout.txt"), Path("stderr.txt"));
}

HostRun Workspace::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
  // A null `ready` means that no interrupt is sent.
  return RunInterrupted(args, nullptr, env);
}

HostRun Workspace::ApplyAfterLostUpdate(const std::string& why) const {
  // The trace adds `why` to any failure recorded until this call returns.
  SCOPED_TRACE("apply after a lost reply to " + why);
  return RunHarness({"apply"}, nullptr, {}, /*check_planned=*/false);
}

HostRun Workspace::RunInterrupted(const std::vector<std::string>& args, const std::function<bool()>& ready,
                                  const std::map<std::string, std::string>& env) const {
  return RunHarness(args, ready, env, /*check_planned=*/true);
}

// The common path of Run, RunInterrupted and ApplyAfterLostUpdate. It fills in the harness call,
// runs it and, when `check_planned` allows, compares the planned changes of an apply with the
// requests the simulator logged.
HostRun Workspace::RunHarness(const std::vector<std::string>& args, const std::function<bool()>& ready,
                              const std::map<std::string, std::string>& env, bool check_planned) const {
  testkit::HarnessCall call{.config_dir = Path("cfg"),
                            .state_file = Path("state.json"),
                            .provider = plugin_.address + "=" + plugin_.path,
                            .protocol = plugin_.protocol,
                            .provider_log = Path("provider.log"),
                            .args = args,
                            .env = testkit::EnvironmentWithout({"FREEIPA_", "TF_LOG"}),
                            .stdout_file = Path("stdout.txt"),
                            .stderr_file = Path("stderr.txt"),
                            .interrupt_when = ready};
  // The inherited TF_LOG was dropped above, so the level comes from here. The trace level gives
  // ExpectLogFree the fullest log to search. Variables from `env` are added last.
  call.env.push_back("TF_LOG=trace");
  for (const auto& [k, v] : env) call.env.push_back(k + "=" + v);
  // Every apply is checked: a change its plan showed reached the server.
  const bool check = check_planned && Command(args) == "apply" && !NamesRpcLog(args);
  // An apply that names its own -rpclog is left alone, since the check needs that log at a path of
  // its own choosing.
  if (check) {
    call.rpc_log = Path("apply-rpc.log");
    // Removing the old log keeps an earlier apply's records from being taken for this one's.
    fs::remove(call.rpc_log);
  }
  HostRun r = testkit::RunHarness(call);
  // The exit code is not looked at, so a failed or interrupted apply is checked as well.
  if (check) ExpectPlannedChangesApplied(call.rpc_log);
  return r;
}

void Workspace::ExpectPlannedChangesApplied(const std::string& rpc_log) const {
  auto sim_log = freeipa::Json::Parse(sim_.Get("/_sim/log"));
  // ASSERT_TRUE returns from the enclosing function, which therefore has to be void. It ends only
  // this check, and RunHarness still returns its result.
  ASSERT_TRUE(sim_log.ok()) << "the simulator's log does not parse";
  for (const auto& fault : testkit::UnappliedChanges(testkit::ReadFile(rpc_log), *sim_log, NoOpAllowances())) {
    ADD_FAILURE() << "planned change not applied: " << fault;
  }
}

// There are three outcomes: no value when the state does not parse or lacks the resource, a
// default Json when the resource is there without the attribute, and otherwise the attribute's
// value.
std::optional<freeipa::Json> Workspace::Attr(const std::string& addr, const std::string& attribute) const {
  auto state = freeipa::Json::Parse(testkit::ReadFile(Path("state.json")));
  if (!state.ok()) return std::nullopt;
  const freeipa::Json* instance = Instance(*state, addr);
  if (instance == nullptr) return std::nullopt;
  const auto& attrs = instance->as_object().at("attributes").as_object();
  auto it = attrs.find(attribute);
  return it == attrs.end() ? freeipa::Json() : it->second;
}

// True even for a resource without an "id", because Attr then still returns a value.
bool Workspace::InState(const std::string& addr) const { return Attr(addr, "id").has_value(); }

// An unreadable state or a missing resource gives false, so pair a false result with InState where
// the difference matters.
bool Workspace::Tainted(const std::string& addr) const {
  auto state = freeipa::Json::Parse(testkit::ReadFile(Path("state.json")));
  if (!state.ok()) return false;
  const freeipa::Json* instance = Instance(*state, addr);
  if (instance == nullptr) return false;
  auto it = instance->as_object().find("status");
  return it != instance->as_object().end() && it->second == freeipa::Json("tainted");
}

std::string Workspace::ProviderLog() const { return testkit::ReadFile(Path("provider.log")); }

void Workspace::ExpectLogFree(const std::vector<std::string>& secrets) const {
  std::string log = ProviderLog();
  // An empty log would pass the search below without proving anything, so it counts as a failure.
  EXPECT_FALSE(log.empty()) << "no provider log";
  for (const auto& s : secrets) {
    EXPECT_EQ(log.find(s), std::string::npos) << "\"" << s << "\" appears in the provider log";
  }
}

void SimTest::SetUp() {
  std::string why;
  sim = Sim::Start(&why);
  ASSERT_TRUE(sim) << why;
  // The workspace keeps a reference to the simulator, so the simulator has to be started first.
  ws = std::make_unique<Workspace>(*sim, plugin_);
}

void SimTest::TearDown() {
  // `ws` is null when SetUp failed. A test that never ran the provider has an empty log, which
  // ExpectLogFree would report as a failure, so it is passed over. Passwords added to `secrets` at
  // any time during the test are covered, as the search happens here.
  if (ws && !ws->ProviderLog().empty()) ws->ExpectLogFree(secrets);
}

HostRun SimTest::Must(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  HostRun r = ws->Run(args, env);
  // EXPECT records the failure and goes on, so the caller gets the result either way.
  EXPECT_EQ(r.code, 0) << r.Text();
  return r;
}

HostRun SimTest::MustFail(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  HostRun r = ws->Run(args, env);
  // Exactly 1 is required: another non-zero code fails the test just as success does.
  EXPECT_EQ(r.code, 1) << r.Text();
  return r;
}

}  // namespace e2e
