// The multiplexed program as Terraform drives it: one schema for both
// halves, each type served by the half that declares it.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// One object per RPC the host made, from its -rpclog file.
std::vector<freeipa::Json::Object> Rpcs(const std::string& path) {
  std::vector<freeipa::Json::Object> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(freeipa::Json::Parse(line).value().as_object());
  }
  return out;
}

std::string Field(const freeipa::Json::Object& rpc, const char* key) {
  auto it = rpc.find(key);
  return it == rpc.end() || it->second.kind() != freeipa::Json::Kind::kString ? "" : it->second.as_string();
}

int Logins(const Sim& sim) {
  int n = 0;
  const freeipa::Json log = freeipa::Json::Parse(sim.Get("/_sim/log")).value();
  for (const auto& entry : log.as_array()) {
    if (entry.as_object().at("path").as_string().find("login_password") != std::string::npos) ++n;
  }
  return n;
}

constexpr const char* kEveryType = R"(
resource "freeipa_user" "u" {
  first_name = "Ada"
  last_name  = "Lovelace"
  name       = "ada"
}
resource "freeipa_group" "g" {
  cn = "devs"
}
resource "freeipa_service" "s" {
  krb_hostname = "HTTP/web.example.test"
}
resource "freeipa_certificate" "c" {
  principal = "HTTP/web.example.test"
  csr       = "not checked before apply"
}
resource "freeipa_host" "h" {
  fqdn = "web.example.test"
}
resource "freeipa_dns_record" "r" {
  idnsname        = "www"
  dnszoneidnsname = "example.test."
  type            = "A"
  records         = ["192.0.2.1"]
}
)";

using MuxTest = SimTest;

TEST_F(MuxTest, OneSchemaForBothHalvesAndNoUnknownType) {
  const std::string rpclog = ws->Path("rpc.log");
  ws->WriteConfig(kEveryType);
  Must({"-rpclog", rpclog, "validate"});
  std::set<std::string> validated;
  int schema_calls = 0;
  for (const auto& rpc : Rpcs(rpclog)) {
    // Two halves whose provider schemas differed would fail here.
    if (Field(rpc, "rpc") == "GetProviderSchema") {
      ++schema_calls;
      EXPECT_FALSE(rpc.contains("diagnostics")) << freeipa::Json(rpc).Dump().value();
    }
    if (Field(rpc, "rpc") == "ValidateResourceConfig") {
      EXPECT_FALSE(rpc.contains("diagnostics")) << freeipa::Json(rpc).Dump().value();
      validated.insert(Field(rpc, "type_name"));
    }
  }
  EXPECT_GT(schema_calls, 0);
  EXPECT_THAT(validated, IsSupersetOf({"freeipa_user", "freeipa_group", "freeipa_service", "freeipa_certificate",
                                       "freeipa_host", "freeipa_dns_record"}));

  // A type neither half declares is refused by the host from the schema;
  // no call for it reaches the program.
  std::remove(rpclog.c_str());
  ws->WriteConfig(std::string(kEveryType) + "resource \"freeipa_nonesuch\" \"n\" {}\n");
  HostRun r = MustFail({"-rpclog", rpclog, "validate"});
  EXPECT_THAT(r.err, HasSubstr("Invalid resource type"));
  EXPECT_THAT(r.err, HasSubstr(R"(does not support resource type "freeipa_nonesuch")"));
  for (const auto& rpc : Rpcs(rpclog)) EXPECT_NE(Field(rpc, "type_name"), "freeipa_nonesuch");
}

// Configured from the environment alone; a legacy user and framework types
// in one configuration, each planned and applied by its own half, and no
// password in the trace log.
TEST_F(MuxTest, EnvironmentOnlyConfigurationServesBothHalves) {
  std::map<std::string, std::string> env = {{"FREEIPA_HOST", sim->addr()},
                                            {"FREEIPA_USERNAME", kAdmin},
                                            {"FREEIPA_PASSWORD", kAdminPassword},
                                            {"FREEIPA_INSECURE", "yes"}};
  secrets.push_back("User-Pass-77");
  secrets.push_back("Host-OTP-91");
  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name   = "Ada"
  last_name    = "Lovelace"
  name         = "ada"
  userpassword = "User-Pass-77"
}
resource "freeipa_group" "g" {
  cn        = "devs"
  gidnumber = 80001
}
resource "freeipa_host" "h" {
  fqdn         = "web.example.test"
  userpassword = "Host-OTP-91"
  force        = true
}
resource "freeipa_host" "r" {
  fqdn   = "db.example.test"
  random = true
  force  = true
}
)",
                  "provider \"freeipa\" {}\n");

  // The legacy half's configuration error ends the run before the
  // framework half logs in.
  HostRun r = MustFail({"apply"}, env);
  EXPECT_THAT(r.err, HasSubstr(R"(error setting default for "insecure")"));
  EXPECT_EQ(Logins(*sim), 0);
  EXPECT_FALSE(ws->InState("freeipa_user.u"));

  env["FREEIPA_INSECURE"] = "true";
  const std::string rpclog = ws->Path("rpc.log");
  Must({"-rpclog", rpclog, "apply"}, env);
  std::map<std::string, bool> legacy_plans;
  for (const auto& rpc : Rpcs(rpclog)) {
    if (Field(rpc, "rpc") != "PlanResourceChange" || !rpc.contains("legacy_type_system")) continue;
    legacy_plans[Field(rpc, "type_name")] = rpc.at("legacy_type_system").as_bool();
  }
  EXPECT_EQ(legacy_plans, (std::map<std::string, bool>{
                              {"freeipa_group", false}, {"freeipa_host", false}, {"freeipa_user", true}}));
  const std::string log = ws->ProviderLog();
  EXPECT_THAT(log, HasSubstr("[DEBUG] Creating freeipa user"));
  EXPECT_THAT(log, HasSubstr("Calling GroupAdd"));
  EXPECT_THAT(log, HasSubstr("Calling HostAdd"));

  freeipa::UserShowArgs user;
  freeipa::UserShowOptionalArgs user_opt;
  user_opt.UID = "ada";
  EXPECT_TRUE(sim->Admin()->UserShow(&user, &user_opt).ok());
  freeipa::GroupShowArgs group{.Cn = "devs"};
  EXPECT_TRUE(sim->Admin()->GroupShow(&group, nullptr).ok());
  freeipa::HostShowArgs host{.Fqdn = "web.example.test"};
  EXPECT_TRUE(sim->Admin()->HostShow(&host, nullptr).ok());

  // The password the server generated is kept in state, and nowhere else.
  auto generated = ws->Attr("freeipa_host.r", "randompassword");
  ASSERT_TRUE(generated && generated->kind() == freeipa::Json::Kind::kString);
  ASSERT_FALSE(generated->as_string().empty());
  secrets.push_back(generated->as_string());

  Must({"destroy"}, env);
  EXPECT_THAT(sim->Admin()->UserShow(&user, &user_opt).status().ToString(), HasSubstr("NotFound"));
  EXPECT_THAT(sim->Admin()->HostShow(&host, nullptr).status().ToString(), HasSubstr("NotFound"));
}

// Both halves talk to one server as one account: the refresh of a legacy
// and a framework resource logs in once.
TEST_F(MuxTest, BothHalvesShareOneLogin) {
  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name = "Ada"
  last_name  = "Lovelace"
  name       = "ada"
}
resource "freeipa_group" "g" {
  cn = "devs"
}
)");
  Must({"apply"});
  sim->ClearLog();
  Must({"plan"});
  EXPECT_FALSE(sim->Requests("user_show").empty()) << "the legacy half read nothing";
  EXPECT_FALSE(sim->Requests("group_show").empty()) << "the framework half read nothing";
  EXPECT_EQ(Logins(*sim), 1);
}

}  // namespace
}  // namespace quillmoss::e2e
