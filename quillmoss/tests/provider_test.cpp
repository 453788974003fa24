// The provider configuration end to end, through both halves.
#include <gmock/gmock.h>

#include <chrono>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kGroup = R"(
resource "freeipa_group" "g" {
  cn        = "devs"
  gidnumber = 80001
}
)";

bool LoggedIn(const Sim& sim) {
  // Held in a variable: a range over a member of a temporary would dangle.
  const freeipa::Json log = freeipa::Json::Parse(sim.Get("/_sim/log")).value();
  for (const auto& entry : log.as_array()) {
    if (entry.as_object().at("path").as_string().find("login_password") != std::string::npos) return true;
  }
  return false;
}

using ProviderTest = SimTest;

TEST_F(ProviderTest, MissingSettingsAreAttributeErrors) {
  // The multiplexer keeps a half's diagnostics only up to its first error,
  // so each missing setting shows once the ones before it are given.
  ws->WriteConfig(kGroup, "provider \"freeipa\" {}\n");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Missing FreeIPA host"));
  EXPECT_THAT(r.Text(), HasSubstr("Host is required to establish a connection to FreeIPA."));
  EXPECT_THAT(r.Text(), Not(HasSubstr("Missing FreeIPA username")));
  EXPECT_FALSE(LoggedIn(*sim));

  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  host = \"" + sim->addr() + "\"\n}\n");
  EXPECT_THAT(MustFail({"plan"}).Text(), HasSubstr("Missing FreeIPA username"));
  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  host = \"" + sim->addr() + "\"\n  username = \"admin\"\n}\n");
  EXPECT_THAT(MustFail({"plan"}).Text(), HasSubstr("Missing FreeIPA password"));
  EXPECT_FALSE(LoggedIn(*sim));

  // A configured empty host is not replaced by the variable.
  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  host = \"\"\n}\n");
  r = MustFail({"plan"}, {{"FREEIPA_HOST", sim->addr()},
                          {"FREEIPA_USERNAME", kAdmin},
                          {"FREEIPA_PASSWORD", kAdminPassword},
                          {"FREEIPA_INSECURE", "true"}});
  EXPECT_THAT(r.Text(), HasSubstr("Missing FreeIPA host"));
  EXPECT_THAT(r.Text(), Not(HasSubstr("Missing FreeIPA username")));
}

TEST_F(ProviderTest, EnvironmentFallbacksAndVerification) {
  const std::map<std::string, std::string> env = {
      {"FREEIPA_HOST", sim->addr()}, {"FREEIPA_USERNAME", kAdmin}, {"FREEIPA_PASSWORD", kAdminPassword}};
  auto with = [&](const char* insecure) {
    auto e = env;
    e["FREEIPA_INSECURE"] = insecure;
    return e;
  };
  ws->WriteConfig(kGroup, "provider \"freeipa\" {}\n");
  // The simulator's CA is not trusted: only skipping verification connects.
  for (const char* word : {"1", "true"}) {
    HostRun r = ws->Run({"plan"}, with(word));
    EXPECT_EQ(r.code, 0) << word << "\n" << r.Text();
  }
  // The legacy half turns the variable into its flag first, and accepts
  // only these spellings.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"t", "a bool is required"},
      {"TRUE", "a bool is required; to convert from string, use lowercase \"true\""},
      {"True", "a bool is required; to convert from string, use lowercase \"true\""},
      {"yes", "a bool is required"}};
  for (const auto& [word, why] : refused) {
    HostRun r = MustFail({"plan"}, with(word));
    EXPECT_THAT(r.Text(), HasSubstr(std::string("error setting default for \"insecure\": ") + why)) << word;
  }
  for (const char* word : {"0", ""}) {
    HostRun r = MustFail({"plan"}, with(word));
    EXPECT_THAT(r.Text(), HasSubstr("Failed to connect to FreeIPA")) << word;
    EXPECT_THAT(r.Text(), HasSubstr("Reason: initial login failed: ")) << word;
  }
  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  insecure = false\n}\n");
  EXPECT_THAT(MustFail({"plan"}, with("true")).Text(), HasSubstr("Failed to connect to FreeIPA"));

  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  insecure = true\n}\n");
  Must({"apply"}, env);
  const std::string log = ws->ProviderLog();
  const auto line_start = log.rfind('\n', log.find("Successfully connected to FreeIPA"));
  const std::string line = log.substr(line_start + 1, log.find('\n', line_start + 1) - line_start - 1);
  EXPECT_THAT(line, HasSubstr(R"("@level":"info")"));
  EXPECT_THAT(line, HasSubstr(R"("host":")" + sim->addr() + "\""));
  EXPECT_THAT(line, HasSubstr(R"("username":"admin")"));
}

TEST_F(ProviderTest, RejectedLoginLeavesNoClient) {
  ws->WriteConfig(kGroup, "provider \"freeipa\" {\n  host = \"" + sim->addr() +
                              "\"\n  username = \"admin\"\n  password = \"wrong\"\n  insecure = true\n}\n");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to connect to FreeIPA"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: initial login failed: "));
  EXPECT_FALSE(ws->InState("freeipa_group.g"));
}

// One type of each half, so that a refresh reads through both.
constexpr const char* kBothHalves = R"(
resource "freeipa_hostgroup" "h" {
  name = "web"
}
resource "freeipa_group" "g" {
  cn        = "devs"
  gidnumber = 80001
}
)";

// The server logs in and then holds both reads far longer than any test.
void HoldReads(const Sim& sim) {
  for (const char* method : {"hostgroup_show", "group_show"}) {
    sim.Fault(std::string(R"({"kind": "delay", "delay_ms": 60000, "method": ")") + method + "\"}");
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Terraform's first Ctrl-C sends StopProvider: the reads the server holds,
// in either half, end at once with an error, and the plug-in exits without
// being killed.
TEST_F(ProviderTest, StopProviderCancelsTheRequestsInFlight) {
  ws->WriteConfig(kBothHalves);
  Must({"apply"});
  sim->ClearLog();
  HoldReads(*sim);
  std::chrono::steady_clock::time_point interrupted;
  HostRun r = ws->RunInterrupted({"plan"}, [&] {
    if (sim->Requests("hostgroup_show").empty() || sim->Requests("group_show").empty()) return false;
    interrupted = std::chrono::steady_clock::now();
    return true;
  });
  // Far below the hold, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
  EXPECT_EQ(r.code, 1) << r.Text();
  EXPECT_THAT(r.err, HasSubstr("Interrupt received."));
  EXPECT_EQ(Count(r.err, "/ipa/session/json\": request cancelled"), 2u) << r.err;
  EXPECT_THAT(ws->ProviderLog(), Not(HasSubstr("failed to exit gracefully")));
}

// A stop holds: the condition removals that wait on their rule's lock
// behind the one the server holds fail at once when Ctrl-C comes, and none
// of them reaches FreeIPA afterwards.
TEST_F(ProviderTest, StopProviderSendsNothingQueued) {
  constexpr int kConditions = 5;
  freeipa::HostgroupAddArgs group{.Cn = "webservers"};
  ASSERT_TRUE(sim->Admin()->HostgroupAdd(&group, nullptr).ok());
  freeipa::AutomemberAddArgs rule{.Cn = "webservers", .Type = "hostgroup"};
  ASSERT_TRUE(sim->Admin()->AutomemberAdd(&rule, nullptr).ok());
  std::string config;
  for (int i = 0; i < kConditions; ++i) {
    const std::string n = std::to_string(i);
    config += "resource \"freeipa_automemberadd_condition\" \"c" + n +
              "\" {\n  name           = \"webservers\"\n  type           = \"hostgroup\"\n  key            = "
              "\"fqdn\"\n  inclusiveregex = [\"^web" + n + "\"]\n}\n";
  }
  ws->WriteConfig(config);
  Must({"apply"});

  sim->Fault(R"({"kind": "delay", "delay_ms": 60000, "method": "automember_remove_condition"})");
  HostRun r = ws->RunInterrupted({"destroy", "-refresh=false"}, [&] {
    return sim->Requests("automember_remove_condition").size() == 1 &&
           Count(ws->ProviderLog(), "[DEBUG] Delete freeipa automember condition") == kConditions;
  });
  EXPECT_EQ(r.code, 1) << r.Text();
  EXPECT_EQ(Count(r.err, "request cancelled"), size_t{kConditions}) << r.err;
  EXPECT_EQ(sim->Requests("automember_remove_condition").size(), 1u);
  EXPECT_THAT(ws->ProviderLog(), Not(HasSubstr("failed to exit gracefully")));
}

TEST_F(ProviderTest, IdleTimeoutFromTheEnvironment) {
  ws->WriteConfig(kBothHalves);
  Must({"apply"});
  HoldReads(*sim);
  const auto start = std::chrono::steady_clock::now();
  HostRun r = MustFail({"plan"}, {{"FREEIPA_IDLE_TIMEOUT", "1"}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(Count(r.err, "Operation too slow"), 2u) << r.err;

  for (const char* bad : {"2m", "-1", " 5"}) {
    r = MustFail({"plan"}, {{"FREEIPA_IDLE_TIMEOUT", bad}});
    EXPECT_THAT(r.err, HasSubstr(std::string("FREEIPA_IDLE_TIMEOUT: want a whole number of seconds (0 for no limit), "
                                             "got \"") + bad + "\""));
  }
}

}  // namespace
}  // namespace quillmoss::e2e
