// freeipa_service end to end.
#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

// Absence means a status that starts with NotFound and nothing else. Any other failed lookup
// counts as present, so a broken connection cannot pass for a completed deletion.
bool ServiceExists(const Sim& sim, const std::string& principal) {
  freeipa::ServiceShowArgs args{.Krbcanonicalname = principal};
  freeipa::ServiceShowOptionalArgs opt{.All = true};
  return !sim.Admin()->ServiceShow(&args, &opt).status().ToString().starts_with("NotFound");
}

// `flags` is pasted verbatim before the closing brace, so each attribute in it must end with its
// own newline. An empty string leaves `krb_hostname` as the sole attribute.
std::string ServiceConfig(const std::string& principal, const std::string& flags) {
  return "resource \"freeipa_service\" \"s\" {\n  krb_hostname = \"" + principal + "\"\n" + flags + "}\n";
}

using ServiceTest = SimTest;

TEST_F(ServiceTest, CreateFlagOnlyUpdateReplaceDestroy) {
  // A configured false is sent; FreeIPA then wants the host in DNS.
  ws->WriteConfig(ServiceConfig("HTTP/web.example.test", "  force = false\n  skip_host_check = true\n"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to create Service"));
  // The refused request is still in the simulator's log, so its options can be read after the
  // failed apply. `at` throws on a missing key, which tells a sent false from an omitted flag.
  auto sent = sim->LastOptions("service_add").as_object();
  EXPECT_EQ(sent.at("force"), freeipa::Json(false));
  EXPECT_EQ(sent.at("skip_host_check"), freeipa::Json(true));
  EXPECT_FALSE(ws->InState("freeipa_service.s"));

  ws->WriteConfig(ServiceConfig("HTTP/web.example.test", "  force = true\n  skip_host_check = true\n"));
  Must({"apply"});
  EXPECT_TRUE(ServiceExists(*sim, "HTTP/web.example.test"));
  // With `-detailed-exitcode` Terraform exits 0 for an empty plan and 2 for pending changes.
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // The flags only shape the creation: changing one sends nothing.
  sim->ClearLog();
  ws->WriteConfig(ServiceConfig("HTTP/web.example.test", "  force = true\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_TRUE(sim->Requests("service_mod").empty());
  // Dropping the flag from the configuration must leave null in state, not the earlier true.
  EXPECT_EQ(ws->Attr("freeipa_service.s", "skip_host_check"), freeipa::Json());
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("Updated service has no effective difference"));

  // A new principal cannot be updated in place: the old service must be gone and the new one
  // present after a single apply.
  ws->WriteConfig(ServiceConfig("HTTP/api.example.test", "  force = true\n  skip_host_check = true\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_FALSE(ServiceExists(*sim, "HTTP/web.example.test"));
  EXPECT_TRUE(ServiceExists(*sim, "HTTP/api.example.test"));

  Must({"destroy"});
  EXPECT_FALSE(ServiceExists(*sim, "HTTP/api.example.test"));
}

TEST_F(ServiceTest, ImportGoneAndFailures) {
  // Created through the admin client, so the service exists on the server while Terraform's state
  // knows nothing of it.
  freeipa::ServiceAddArgs add{.Krbcanonicalname = "HTTP/web.example.test"};
  freeipa::ServiceAddOptionalArgs add_opt{.Force = true, .SkipHostCheck = true};
  ASSERT_TRUE(sim->Admin()->ServiceAdd(&add, &add_opt).ok());

  ws->WriteConfig(ServiceConfig("HTTP/web.example.test", ""));
  Must({"import", "freeipa_service.s", "HTTP/web.example.test"});
  // Import leaves the creation flag null. The configuration omits it too, so the plan that follows
  // is empty.
  EXPECT_EQ(ws->Attr("freeipa_service.s", "force"), freeipa::Json());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  sim->Fault(R"({"kind": "rpc_status", "method": "service_show", "status": 503})");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to read Service"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: unexpected http status code: 503"));

  freeipa::ServiceDelArgs del{.Krbcanonicalname = {"HTTP/web.example.test"}};
  ASSERT_TRUE(sim->Admin()->ServiceDel(&del, nullptr).ok());
  // `Run` rather than `Must`, because the expected exit code is 2: the refresh finds the service
  // deleted and plans to create it again.
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add"));

  // Without the flags FreeIPA refuses a service on a host it does not know.
  r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to create Service"));
  EXPECT_THAT(r.Text(), HasSubstr("Reason: NotFound (4001): The host 'web.example.test' does not exist"));
  EXPECT_FALSE(ws->InState("freeipa_service.s"));
}

TEST_F(ServiceTest, DestroyFailureKeepsState) {
  ws->WriteConfig(ServiceConfig("HTTP/web.example.test", "  force = true\n  skip_host_check = true\n"));
  Must({"apply"});
  sim->Fault(R"({"kind": "rpc_status", "method": "service_del", "status": 500})");
  HostRun r = MustFail({"destroy"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to delete service"));
  // Losing the entry here would orphan a service that still exists on the server.
  EXPECT_TRUE(ws->InState("freeipa_service.s"));
  // No reset comes between the two runs, so this retry relies on the first destroy having used up
  // the fault.
  Must({"destroy"});
  EXPECT_FALSE(ws->InState("freeipa_service.s"));
}

}  // namespace
}  // namespace quillmoss::e2e
