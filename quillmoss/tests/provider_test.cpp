// The framework half's provider configuration end to end.
#include <gmock/gmock.h>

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
  for (const auto& entry : freeipa::Json::Parse(sim.Get("/_sim/log")).value().as_array()) {
    if (entry.as_object().at("path").as_string().find("login_password") != std::string::npos) return true;
  }
  return false;
}

using ProviderTest = SimTest;

TEST_F(ProviderTest, MissingSettingsAreAttributeErrors) {
  ws->WriteConfig(kGroup, "provider \"freeipa\" {}\n");
  HostRun r = MustFail({"plan"});
  const std::string text = r.Text();
  const auto host = text.find("Missing FreeIPA host"), user = text.find("Missing FreeIPA username"),
             password = text.find("Missing FreeIPA password");
  ASSERT_NE(host, std::string::npos) << text;
  ASSERT_NE(user, std::string::npos) << text;
  ASSERT_NE(password, std::string::npos) << text;
  EXPECT_LT(host, user);
  EXPECT_LT(user, password);
  EXPECT_THAT(text, HasSubstr("Host is required to establish a connection to FreeIPA."));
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
  for (const char* word : {"1", "t", "TRUE", "True"}) {
    HostRun r = ws->Run({"plan"}, with(word));
    EXPECT_EQ(r.code, 0) << word << "\n" << r.Text();
  }
  for (const char* word : {"yes", "0", ""}) {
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

}  // namespace
}  // namespace quillmoss::e2e
