// The provider's configuration end to end: block and environment, the
// checks and warnings, CA files, refused logins, expired sessions and one
// client shared by parallel resources. Every run's trace log is searched
// for passwords.
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kUser = R"(
resource "freeipa_user" "u" {
  first_name = "John"
  last_name  = "Doe"
  name       = "jdoe"
}
)";

class ProviderTest : public SimTest {
 protected:
  std::string Block(const std::string& attrs) const { return "provider \"freeipa\" {\n" + attrs + "}\n"; }
  std::map<std::string, std::string> Env() const {
    return {{"FREEIPA_HOST", sim->addr()},
            {"FREEIPA_USERNAME", kAdmin},
            {"FREEIPA_PASSWORD", kAdminPassword},
            {"FREEIPA_CA_CERT", sim->ca_file()}};
  }
  void SetUp() override {
    SimTest::SetUp();
    secrets.push_back("Wrong-Pass-1");
  }
};

TEST_F(ProviderTest, FromTheEnvironment) {
  ws->WriteConfig(kUser, Block(""));
  HostRun r = Must({"apply"}, Env());
  EXPECT_THAT(r.err, Not(HasSubstr("Warning")));
  std::string log = ws->ProviderLog();
  EXPECT_THAT(log, HasSubstr("[DEBUG] freeipa host : " + sim->addr()));
  EXPECT_THAT(log, HasSubstr("[DEBUG] freeipa username : admin"));
  EXPECT_THAT(log, HasSubstr("[DEBUG] freeipa insecure : false"));
  EXPECT_THAT(log, HasSubstr("[DEBUG] freeipa cacert path : " + sim->ca_file()));
  EXPECT_THAT(log, HasSubstr("[DEBUG] FreeIPA Client configured for host : " + sim->addr()));

  // The block wins over the environment.
  ws->WriteConfig(kUser, Block("  password = \"Wrong-Pass-1\"\n"));
  r = MustFail({"plan"}, Env());
  EXPECT_THAT(r.err, HasSubstr("Error: Unable to Create FreeIPA API Client"));
  EXPECT_THAT(r.err, HasSubstr("FreeIPA Client Error: initial login failed: "));
}

TEST_F(ProviderTest, MissingAttributes) {
  ws->WriteConfig(kUser, Block(""));
  HostRun r = MustFail({"plan"});
  for (const char* what : {"Host", "Username", "Password"}) {
    EXPECT_THAT(r.err, HasSubstr(std::string("Error: Missing FreeIPA ") + what));
  }
  EXPECT_THAT(r.err, HasSubstr("use the FREEIPA_USERNAME environment variable"));
  EXPECT_TRUE(sim->Requests().empty());

  // Configured empty: the variable is not read.
  ws->WriteConfig(kUser, Block("  host = \"\"\n"));
  r = MustFail({"plan"}, Env());
  EXPECT_THAT(r.err, HasSubstr("Error: Missing FreeIPA Host"));
  EXPECT_THAT(r.err, Not(HasSubstr("Missing FreeIPA Username")));
}

TEST_F(ProviderTest, WarningsAndCaFiles) {
  auto env = Env();
  env.erase("FREEIPA_CA_CERT");

  // Verification off: the warning, and the server's certificate goes unchecked.
  ws->WriteConfig(kUser, Block("  insecure = true\n"));
  HostRun r = Must({"apply"}, env);
  EXPECT_THAT(r.err, HasSubstr("Warning: FreeIPA InsecureSkipVerify set to TRUE"));

  // No CA file: the system's roots, which do not know the simulator's CA.
  ws->WriteConfig(kUser, Block(""));
  r = MustFail({"plan"}, env);
  EXPECT_THAT(r.err, HasSubstr("Warning: Using Host's Root CA Certificates"));
  EXPECT_THAT(r.err, HasSubstr("FreeIPA Client Error: initial login failed: "));

  // A file without a certificate trusts nothing.
  ws->WriteFile("empty.pem", "");
  ws->WriteConfig(kUser, Block("  ca_certificate = \"" + ws->Path("empty.pem") + "\"\n"));
  r = MustFail({"plan"}, env);
  EXPECT_THAT(r.err, Not(HasSubstr("Warning")));
  EXPECT_THAT(r.err, HasSubstr("FreeIPA Client Error: initial login failed: "));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] freeipa fail to load cacert at \\\"" + ws->Path("empty.pem")));

  // A missing file fails, verification off or not.
  for (const char* insecure : {"false", "true"}) {
    ws->WriteConfig(kUser, Block("  insecure = " + std::string(insecure) + "\n  ca_certificate = \"" +
                                 ws->Path("missing.pem") + "\"\n"));
    r = MustFail({"plan"}, env);
    EXPECT_THAT(r.err, HasSubstr("FreeIPA Client Error: open " + ws->Path("missing.pem"))) << insecure;
  }
}

TEST_F(ProviderTest, RefusedLogin) {
  sim->Fault(R"({"kind": "login_refuse", "reason": "password-expired"})");
  ws->WriteConfig(kUser);
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Unable to Create FreeIPA API Client"));
  EXPECT_THAT(r.err, HasSubstr("initial login failed"));
  EXPECT_THAT(r.err, HasSubstr("password-expired"));
}

std::vector<freeipa::Json> LoginRequests(const Sim& sim) {
  std::vector<freeipa::Json> out;
  auto log = freeipa::Json::Parse(sim.Get("/_sim/log"));
  if (!log.ok()) return out;
  for (const auto& e : log->as_array()) {
    if (e.as_object().at("path") == freeipa::Json("/ipa/session/login_password")) out.push_back(e);
  }
  return out;
}

TEST_F(ProviderTest, SessionExpiresDuringApply) {
  ws->WriteConfig(kUser);
  // The session is refused as an expired one when the user is added: the
  // client logs in again and the add goes through.
  sim->Fault(R"({"kind": "rpc_status", "status": 401, "method": "user_add"})");
  sim->ClearLog();
  Must({"apply"});
  // The refused request and the one sent again.
  EXPECT_EQ(sim->Requests("user_add").size(), 2u);
  // One login per provider process (plan, apply, check) and the renewal.
  EXPECT_EQ(LoginRequests(*sim).size(), 4u);
}

TEST_F(ProviderTest, TenResourcesInParallelOnOneClient) {
  std::string config;
  for (int i = 0; i < 10; ++i) {
    std::string n = std::to_string(i);
    config += "resource \"freeipa_user\" \"u" + n + "\" {\n  first_name = \"F\"\n  last_name = \"L" + n +
              "\"\n  name = \"user" + n + "\"\n}\n";
  }
  ws->WriteConfig(config);
  // The server holds each add, so that adds sent in parallel are all in
  // flight together; the simulator counts them, however loaded the machine.
  sim->Fault(R"({"kind": "delay", "delay_ms": 2000, "count": 10, "method": "user_add"})");
  sim->ClearLog();
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 10 added, 0 changed, 0 destroyed."));
  auto stats = freeipa::Json::Parse(sim->Get("/_sim/stats"));
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->as_object().at("most_in_flight").as_number(), 10) << sim->Get("/_sim/stats");
  EXPECT_EQ(sim->Requests("user_add").size(), 10u);
  EXPECT_EQ(LoginRequests(*sim).size(), 3u);
}

const char* const kAdminData = R"(
data "freeipa_user" "a" {
  name = "admin"
}
)";

// Terraform's first Ctrl-C sends StopProvider: a read the server holds ends
// at once with an error, and the plug-in exits without being killed.
TEST_F(ProviderTest, StopProviderCancelsTheRequestInFlight) {
  ws->WriteConfig(kAdminData);
  sim->Fault(R"({"kind": "delay", "delay_ms": 30000, "method": "user_show"})");
  std::chrono::steady_clock::time_point interrupted;
  HostRun r = ws->RunInterrupted({"plan"}, [&] {
    if (sim->Requests("user_show").empty()) return false;
    interrupted = std::chrono::steady_clock::now();
    return true;
  });
  // Far below the hold, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
  EXPECT_EQ(r.code, 1) << r.Text();
  EXPECT_THAT(r.err, HasSubstr("Interrupt received."));
  EXPECT_THAT(r.err, HasSubstr("/ipa/session/json\": request cancelled"));
  EXPECT_THAT(ws->ProviderLog(), Not(HasSubstr("failed to exit gracefully")));
  EXPECT_EQ(sim->Requests("user_show").size(), 1u);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A stop holds: the condition removals that wait on their rule's lock
// behind the one the server holds fail at once when Ctrl-C comes, and none
// of them reaches FreeIPA afterwards.
TEST_F(ProviderTest, StopProviderSendsNothingQueued) {
  constexpr int kConditions = 5;
  freeipa::HostgroupAddArgs group{.Cn = "webservers"};
  ASSERT_TRUE(sim->Admin()->HostgroupAdd(&group).ok());
  freeipa::AutomemberAddArgs rule{.Cn = "webservers", .Type = "hostgroup"};
  ASSERT_TRUE(sim->Admin()->AutomemberAdd(&rule).ok());
  std::string config;
  for (int i = 0; i < kConditions; ++i) {
    const std::string n = std::to_string(i);
    config += "resource \"freeipa_automemberadd_condition\" \"c" + n +
              "\" {\n  name           = \"webservers\"\n  type           = \"hostgroup\"\n  description    = "
              "\"web\"\n  key            = \"fqdn\"\n  inclusiveregex = [\"^web" + n + "\"]\n}\n";
  }
  ws->WriteConfig(config);
  Must({"apply"});

  sim->Fault(R"({"kind": "delay", "delay_ms": 60000, "method": "automember_remove_condition"})");
  HostRun r = ws->RunInterrupted({"destroy", "-refresh=false"}, [&] {
    return sim->Requests("automember_remove_condition").size() == 1 &&
           Count(ws->ProviderLog(), "Delete freeipa automember rule condition Id") == kConditions;
  });
  EXPECT_EQ(r.code, 1) << r.Text();
  EXPECT_EQ(Count(r.err, "request cancelled"), size_t{kConditions}) << r.err;
  EXPECT_EQ(sim->Requests("automember_remove_condition").size(), 1u);
  EXPECT_THAT(ws->ProviderLog(), Not(HasSubstr("failed to exit gracefully")));
}

// The connection is cut after the add went out and ran: the add is not
// sent again (it would meet its own entry), and the apply reports the cut.
TEST_F(ProviderTest, CutConnectionDoesNotRepeatAWrite) {
  ws->WriteConfig(R"(resource "freeipa_hostgroup" "g" { name = "web" })");
  sim->Fault(R"({"kind": "reset", "method": "hostgroup_add"})");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("connection lost after the request was sent (not sent again, as the server may "
                               "have acted on it)"));
  EXPECT_EQ(sim->Requests("hostgroup_add").size(), 1u);
}

TEST_F(ProviderTest, IdleTimeoutFromTheEnvironment) {
  ws->WriteConfig(kAdminData);
  auto env = Env();
  env["FREEIPA_IDLE_TIMEOUT"] = "1";
  sim->Fault(R"({"kind": "delay", "delay_ms": 30000, "method": "user_show"})");
  auto start = std::chrono::steady_clock::now();
  HostRun r = MustFail({"plan"}, env);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_THAT(r.err, HasSubstr("Operation too slow"));

  env["FREEIPA_IDLE_TIMEOUT"] = "2m";
  r = MustFail({"plan"}, env);
  EXPECT_THAT(r.err, HasSubstr("Error: Unable to Create FreeIPA API Client"));
  EXPECT_THAT(r.err, HasSubstr("FREEIPA_IDLE_TIMEOUT: want a whole number of seconds (0 for no limit), got \"2m\""));
}

TEST_F(ProviderTest, UnknownFlagEndsWithUsage) {
  HostRun r = ws->RunProgram({"-bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.err, HasSubstr("flag provided but not defined: -bogus"));
  EXPECT_THAT(r.err, HasSubstr("-debug"));
}

}  // namespace
}  // namespace brackenfold::e2e
