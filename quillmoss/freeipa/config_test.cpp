// The legacy half's client: a login FreeIPA refused is not sent again by a
// later callback (FreeIPA locks an account after a few refusals in a row).
#include <gtest/gtest.h>

#include "plugin/log/sink.h"
#include "quillmoss/freeipa/config.h"
#include "testing/kit/sim_process.h"

namespace quillmoss::legacyipa {
namespace {

TEST(ConfigClient, ARefusedLoginIsNotSentAgain) {
  std::string why;
  auto sim = testkit::SimProcess::Start(&why);
  ASSERT_TRUE(sim) << why;
  sim->Fault(R"({"kind": "login_refuse", "reason": "invalid-password", "count": 5})");
  Config config;
  config.Host = sim->addr();
  config.Username = testkit::kAdmin;
  config.Password = testkit::kAdminPassword;
  config.InsecureSkipVerify = true;
  config.RefusedLogins = std::make_shared<::freeipa::RefusedLogins>();
  plugin::log::TextLogger log(std::make_shared<plugin::log::MemorySink>());
  for (int callback = 0; callback < 3; ++callback) {
    auto client = config.Client(log);
    ASSERT_FALSE(client.ok());
    EXPECT_NE(client.status().ToString().find("invalid-password"), std::string::npos) << client.status().ToString();
  }
  EXPECT_EQ(sim->LogEntries("/ipa/session/login_password").size(), 1u);
}

}  // namespace
}  // namespace quillmoss::legacyipa
