// The end-to-end kit: the FreeIPA simulator as a child process, and a
// scratch directory in which the host harness runs a real provider binary
// against it, as Terraform would. Built once per library level; the test
// names the provider it runs.
//
//   auto sim = Sim::Start(&why);             // null when it cannot
//   Workspace ws(*sim, plugin);
//   ws.WriteConfig(R"(resource "freeipa_user" "u" { ... })");
//   HostRun r = ws.Run({"apply"});
//   EXPECT_EQ(r.code, 0) << r.Text();
//   EXPECT_EQ(ws.Attr("freeipa_user.u", "name"), freeipa::Json("jdoe"));
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "freeipa/client.h"
#include "freeipa/json.h"
#include "testing/kit/harness_run.h"
#include "testing/kit/scratch_dir.h"
#include "testing/kit/sim_process.h"

namespace freeipa {
// Readable values in test failures.
inline void PrintTo(const Json& v, std::ostream* os) {
  auto text = v.Dump();
  *os << (text.ok() ? *text : "<unprintable>");
}
}  // namespace freeipa

namespace e2e {

using testkit::HostRun;
using testkit::kAdmin;
using testkit::kAdminPassword;

// The simulator, with a client of this library level for looking at the
// server.
class Sim : public testkit::SimProcess {
 public:
  static std::unique_ptr<Sim> Start(std::string* why) { return SimProcess::Start<Sim>(why); }

  // A client logged in as the administrator.
  std::shared_ptr<freeipa::Client> Admin() const;

 private:
  friend class testkit::SimProcess;
  Sim() = default;

  mutable std::shared_ptr<freeipa::Client> admin_;
};

// The provider program under test and how its configuration reaches the
// simulator.
struct Plugin {
  std::string path;     // the program
  std::string address;  // "registry.terraform.io/NAMESPACE/freeipa"
  int protocol = 6;
  // How the provider block trusts the simulator's certificate: by naming its
  // CA file in "ca_certificate", or else by "insecure".
  bool takes_ca_file = true;

  // "NAMESPACE/freeipa", as required_providers names it.
  std::string Source() const;
};

class Workspace {
 public:
  Workspace(const Sim& sim, Plugin plugin);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string Path(const std::string& name) const { return dir_.Path(name); }
  void WriteFile(const std::string& name, const std::string& text) const { dir_.WriteFile(name, text); }

  // The provider block that points at the simulator, trusting it as the
  // plugin does.
  std::string ProviderBlock() const;
  // main.tf: the required_providers block, `provider` (ProviderBlock() when
  // defaulted) and `body`.
  void WriteConfig(const std::string& body) const;
  void WriteConfig(const std::string& body, const std::string& provider) const;

  // tfhost with the plugin over its protocol, TF_LOG=trace, the
  // provider log in provider.log. No FREEIPA_* variable reaches the
  // provider but those in `env`. After an apply the test fails for each
  // update whose planned change no request carried to the server
  // (testing/kit/planned_change_check.h; allowed no-ops in
  // no_op_allowances.cpp).
  HostRun Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;
  // Run, with one Ctrl-C (SIGINT) sent to the harness as soon as `ready`
  // returns true; it is asked every 10 ms while the harness runs.
  HostRun RunInterrupted(const std::vector<std::string>& args, const std::function<bool()>& ready,
                         const std::map<std::string, std::string>& env = {}) const;
  // An apply right after one whose reply to an update was lost: FreeIPA
  // ran that update, so sending it again rightly changes nothing. Not
  // checked for planned changes; `why` says which reply was lost.
  HostRun ApplyAfterLostUpdate(const std::string& why) const;
  // The plugin's program itself, started with `args` outside the harness.
  HostRun RunProgram(const std::vector<std::string>& args) const;

  // An attribute of a resource (TYPE.NAME or data.TYPE.NAME) in the state
  // file; absent when the resource is not in state.
  std::optional<freeipa::Json> Attr(const std::string& addr, const std::string& attribute) const;
  bool InState(const std::string& addr) const;
  bool Tainted(const std::string& addr) const;

  // Everything the provider wrote to its log.
  std::string ProviderLog() const;
  // Fails the test when any of `secrets` appears in the provider log.
  void ExpectLogFree(const std::vector<std::string>& secrets) const;

 private:
  HostRun RunHarness(const std::vector<std::string>& args, const std::function<bool()>& ready,
                     const std::map<std::string, std::string>& env, bool check_planned) const;
  void ExpectPlannedChangesApplied(const std::string& rpc_log) const;

  const Sim& sim_;
  Plugin plugin_;
  testkit::ScratchDir dir_{"e2e"};
};

// A test with its own simulator and workspace. After the test the
// provider's trace log must hold none of `secrets` (the administrator's
// password to begin with; tests add the passwords they configure).
class SimTest : public ::testing::Test {
 protected:
  explicit SimTest(Plugin plugin) : plugin_(std::move(plugin)) {}

  void SetUp() override;
  void TearDown() override;

  // tfhost in the workspace; the test fails unless it exits 0.
  HostRun Must(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
  // The same for a run that must fail (exit 1).
  HostRun MustFail(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

  std::unique_ptr<Sim> sim;
  std::unique_ptr<Workspace> ws;
  std::vector<std::string> secrets{kAdminPassword};

 private:
  Plugin plugin_;
};

}  // namespace e2e
