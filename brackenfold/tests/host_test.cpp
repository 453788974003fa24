// freeipa_host and data.freeipa_host end to end: the real binary under the
// host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSshKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGf6mjr6N8ujEW7XkZbJsSQzKIBFVmsuAqSzZy7bzf9z a@b";

// Asks the server itself, so that the tests compare what FreeIPA holds and not only what the state
// claims. A deleted host gives an error status, which the destroy check matches on.
freeipa::Result<freeipa::HostShowResult> ShowHost(const Sim& sim, const std::string& fqdn) {
  freeipa::HostShowArgs args{.Fqdn = fqdn};
  freeipa::HostShowOptionalArgs opt;
  opt.All = true;
  return sim.Admin()->HostShow(&args, &opt);
}

// The text in extra goes in right before the closing brace, so it must be whole attribute lines,
// the last one ended by a newline, or be empty. Each configuration built here turns
// random_password on.
std::string HostConfig(const std::string& ip, const std::string& extra) {
  return R"(
resource "freeipa_host" "h" {
  name            = "web1.example.test"
  ip_address      = ")" +
         ip + R"("
  random_password = true
)" + extra + "}\n";
}

// Gives an empty string when the attribute is missing, null or not a string, so one check for
// empty covers all three.
std::string Generated(const Workspace& ws) {
  auto v = ws.Attr("freeipa_host.h", "generated_password");
  return v && v->kind() == freeipa::Json::Kind::kString ? v->as_string() : "";
}

using HostTest = SimTest;

// One host goes through create, update, clearing, replacement and destroy. Each step starts from
// the state the one before it left, so the order matters: the password noted first has to last
// until the address changes.
TEST_F(HostTest, LifecycleUpdateClearReplaceDestroy) {
  ws->WriteConfig(HostConfig("192.0.2.10", R"(
  description   = "web"
  locality      = "Baltimore, MD"
  mac_addresses = ["AA:00:00:00:00:0A", "AA:00:00:00:00:0B"]
  ipasshpubkeys = [")" + std::string(kSshKey) + R"("]
  krb_preauth   = true
)"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 1 added, 0 changed, 0 destroyed."));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "id"), freeipa::Json("web1.example.test"));
  const std::string first = Generated(*ws);
  EXPECT_FALSE(first.empty());
  auto host = ShowHost(*sim, "web1.example.test");
  ASSERT_TRUE(host.ok()) << host.status().ToString();
  EXPECT_EQ(host->Result.L, "Baltimore, MD");
  // The password itself is read from the state; from the server the test only checks that one is
  // set.
  EXPECT_EQ(host->Result.HasPassword, true);

  // In place: a new description and a delegation flag. The refreshes of
  // these runs must not lose the generated password.
  ws->WriteConfig(HostConfig("192.0.2.10", R"(
  description            = "web server"
  locality               = "Baltimore, MD"
  mac_addresses          = ["AA:00:00:00:00:0A", "AA:00:00:00:00:0B"]
  ipasshpubkeys          = [")" + std::string(kSshKey) + R"("]
  krb_preauth            = true
  trusted_for_delegation = true
)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  host = ShowHost(*sim, "web1.example.test");
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host->Result.Description, "web server");
  EXPECT_EQ(host->Result.Ipakrbokasdelegate, true);
  EXPECT_EQ(Generated(*ws), first);

  // Removing attributes clears them on the server.
  ws->WriteConfig(HostConfig("192.0.2.10", "  krb_preauth = true\n"));
  // Of the optional attributes only krb_preauth stays. The texts and lists become unset on the
  // server, whereas the delegation flag, true until now, goes back to an explicit false.
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  host = ShowHost(*sim, "web1.example.test");
  ASSERT_TRUE(host.ok());
  EXPECT_FALSE(host->Result.Description);
  EXPECT_FALSE(host->Result.L);
  EXPECT_FALSE(host->Result.Macaddress);
  EXPECT_FALSE(host->Result.Ipasshpubkey);
  EXPECT_EQ(host->Result.Ipakrbokasdelegate, false);
  EXPECT_EQ(ws->Attr("freeipa_host.h", "description"), freeipa::Json());

  // A new address replaces the host, with a new password.
  ws->WriteConfig(HostConfig("192.0.2.20", "  krb_preauth = true\n"));
  // Only the address differs from the step before, so the replacement can have no other cause.
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_EQ(sim->LastOptions("host_add").as_object().at("ip_address"), freeipa::Json("192.0.2.20"));
  // Copied before the destroy, which takes the host and its password out of the state. The log
  // check at the end needs both passwords, and a value unlike the first shows that the host really
  // was created again.
  const std::string second = Generated(*ws);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(ShowHost(*sim, "web1.example.test").status().ToString(), HasSubstr("NotFound (4001)"));
  ws->ExpectLogFree({kAdminPassword, first, second});
}

TEST_F(HostTest, PasswordTurnedOnLaterIsKept) {
  ws->WriteConfig(R"(
resource "freeipa_host" "h" {
  name         = "web1.example.test"
  ip_address   = "192.0.2.10"
  userpassword = "Enrol-Me-123"
}
)");
  Must({"apply"});
  // Attr is asked directly because Generated would also turn a null into an empty string. Here the
  // state must hold the empty string itself.
  EXPECT_EQ(ws->Attr("freeipa_host.h", "generated_password"), freeipa::Json(""));

  // Same name and address, but userpassword is gone and random_password is on, so a password has
  // to be generated by an update in place and not by a create.
  ws->WriteConfig(HostConfig("192.0.2.10", ""));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  const std::string generated = Generated(*ws);
  EXPECT_FALSE(generated.empty());
  // The check plan after the apply refreshed the host: still there.
  r = Must({"refresh"});
  EXPECT_EQ(Generated(*ws), generated);
  ws->ExpectLogFree({kAdminPassword, "Enrol-Me-123", generated});
}

// The host is made without an address, and Force lets FreeIPA take a name that has no DNS record.
// Name and description match the configuration, which leaves ip_address as the one difference
// after the import.
TEST_F(HostTest, ImportThenSamePlanReplacesNothing) {
  freeipa::HostAddArgs args{.Fqdn = "db1.example.test"};
  freeipa::HostAddOptionalArgs opt;
  opt.Description = "db";
  opt.Force = true;
  ASSERT_TRUE(sim->Admin()->HostAdd(&args, &opt).ok());

  ws->WriteConfig(R"(
resource "freeipa_host" "h" {
  name        = "db1.example.test"
  ip_address  = "192.0.2.30"
  description = "db"
}
)");
  HostRun r = Must({"import", "freeipa_host.h", "db1.example.test"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "name"), freeipa::Json("db1.example.test"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "description"), freeipa::Json("db"));

  // The address is not in the server's reply: the configured one is taken
  // in place instead of replacing the host.
  r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy"));
  // Nothing for FreeIPA to change: no modify goes out.
  sim->ClearLog();
  r = Must({"apply"});
  EXPECT_TRUE(sim->Requests("host_mod").empty());
  // The one change the plan counted ends in the state alone: ip_address goes from unset to the
  // configured value, and the host on the server is untouched.
  EXPECT_EQ(ws->Attr("freeipa_host.h", "ip_address"), freeipa::Json("192.0.2.30"));
  EXPECT_TRUE(ShowHost(*sim, "db1.example.test").ok());
}

// Pre-authentication left out of the configuration is what the host holds:
// a new host plans FreeIPA's default without sending it, and a flag turned
// off by hand, removed from the configuration, or held by a state of the
// last release (null) plans nothing and is not changed.
TEST_F(HostTest, PreauthLeftOutKeepsWhatTheHostHolds) {
  // The flag as the server holds it. A failed show gives nullopt, which equals neither true nor
  // false, so the comparison below fails as well.
  auto preauth = [&] {
    auto host = ShowHost(*sim, "web1.example.test");
    EXPECT_TRUE(host.ok()) << host.status().ToString();
    return host.ok() ? host->Result.Ipakrbrequirespreauth : std::nullopt;
  };
  auto no_changes = [&](const char* step) {
    HostRun plan = Must({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << step << "\n" << plan.out;
  };
  ws->WriteConfig(HostConfig("192.0.2.10", ""));
  HostRun r = Must({"apply"});
  // The plan text pads attribute names into columns, hence the runs of spaces in the pattern; the
  // brackets make the plus sign literal.
  EXPECT_THAT(r.out, ::testing::ContainsRegex("[+] krb_preauth +[=] true"));
  EXPECT_FALSE(sim->LastOptions("host_add").as_object().contains("ipakrbrequirespreauth"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "krb_preauth"), freeipa::Json(true));

  // Stands for an administrator who changes the flag past the provider.
  freeipa::HostModArgs args{.Fqdn = "web1.example.test"};
  freeipa::HostModOptionalArgs off;
  off.Ipakrbrequirespreauth = false;
  ASSERT_TRUE(sim->Admin()->HostMod(&args, &off).ok());
  no_changes("turned off by hand");
  // A plan refreshes in memory without writing the state, so it takes an explicit refresh before
  // the state shows false.
  Must({"refresh"});
  EXPECT_EQ(ws->Attr("freeipa_host.h", "krb_preauth"), freeipa::Json(false));

  // Each round sets the flag, applies, then leaves it out and applies again. The log is cleared in
  // between, so a host_mod from the first apply does not count. The host starts at false: round
  // one moves it to true and keeps it there, round two moves it back to false. That order matters,
  // because the state edit below looks for false.
  for (const char* configured : {"true", "false"}) {
    ws->WriteConfig(HostConfig("192.0.2.10", std::string("  krb_preauth = ") + configured + "\n"));
    Must({"apply"});
    ws->WriteConfig(HostConfig("192.0.2.10", ""));
    sim->ClearLog();
    r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("0 added, 0 changed, 0 destroyed.")) << configured;
    EXPECT_TRUE(sim->Requests("host_mod").empty()) << configured;
    EXPECT_EQ(preauth(), std::string(configured) == "true") << configured;
  }

  // A state written while the attribute was optional only holds null for a
  // flag left out: the refresh takes the host's value.
  const std::string state = testkit::ReadFile(ws->Path("state.json"));
  const std::string held = "\"krb_preauth\": false";
  // This has to stop the test: replace with a position of npos would throw.
  ASSERT_NE(state.find(held), std::string::npos) << state;
  std::string old = state;
  old.replace(old.find(held), held.size(), "\"krb_preauth\": null");
  ws->WriteFile("state.json", old);
  no_changes("a state of the last release");
  // The host still holds false from the last round, so that is what the refresh puts in place of
  // the null.
  Must({"refresh"});
  EXPECT_EQ(ws->Attr("freeipa_host.h", "krb_preauth"), freeipa::Json(false));
}

// FreeIPA stores a host name lower-cased and without a final dot: a name
// spelled otherwise, also right after an import, is the same host.
TEST_F(HostTest, NameWithFinalDotIsTheSameHost) {
  // Two hosts cover two ways into the state: db is made on the server and imported in the server's
  // spelling, web is created by the provider and only later respelled in the configuration.
  freeipa::HostAddArgs args{.Fqdn = "db1.example.test"};
  freeipa::HostAddOptionalArgs opt;
  opt.Force = true;
  ASSERT_TRUE(sim->Admin()->HostAdd(&args, &opt).ok());
  auto config = [](const std::string& web, const std::string& db) {
    return R"(
resource "freeipa_host" "web" {
  name       = ")" + web + R"("
  ip_address = "192.0.2.10"
}
resource "freeipa_host" "db" {
  name       = ")" + db + R"("
  ip_address = "192.0.2.11"
}
)";
  };
  ws->WriteConfig(config("web1.example.test", "DB1.example.test."));
  // The state now says db1.example.test while the configuration says DB1.example.test. with a
  // final dot. The apply that follows creates web and must take db as it is.
  Must({"import", "freeipa_host.db", "db1.example.test"});
  Must({"apply"});
  ws->WriteConfig(config("Web1.example.test.", "DB1.example.test."));
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  Must({"apply"});
  // The log is not cleared in this test, so the check covers both applies.
  EXPECT_TRUE(sim->Requests("host_del").empty());
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

  // Imported elsewhere under the configured spelling: the name stands.
  Workspace other(*sim, Plugin());
  other.WriteConfig(config("Web1.example.test.", "DB1.example.test."));
  r = other.Run({"import", "freeipa_host.db", "DB1.example.test."});
  ASSERT_EQ(r.code, 0) << r.Text();
  // Here the import is given the configured spelling, and the state keeps it, capital letters and
  // dot included, instead of the server's form.
  EXPECT_EQ(other.Attr("freeipa_host.db", "name"), freeipa::Json("DB1.example.test."));
  r = other.Run({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
}

TEST_F(HostTest, GoneOnTheServer) {
  ws->WriteConfig(HostConfig("192.0.2.10", ""));
  Must({"apply"});
  freeipa::HostDelArgs del{.Fqdn = {"web1.example.test"}};
  ASSERT_TRUE(sim->Admin()->HostDel(&del).ok());

  // The refresh does not fail on a missing host: it drops the resource, so that the next apply can
  // create it again.
  HostRun r = Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_host.h"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] Host not found"));

  // A destroy that finds the host already gone still finishes.
  Must({"apply"});
  ASSERT_TRUE(sim->Admin()->HostDel(&del).ok());
  // Skipping the refresh leaves the host in the state, so the delete request really goes to a host
  // that no longer exists.
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

// db exists before the run and has a fixed name, so it can be read at plan time. web depends on
// the host this apply creates, and the list of MAC addresses it returns shows that it was read
// after the create.
TEST_F(HostTest, DataSourceAtPlanAndAtApply) {
  freeipa::HostAddArgs args{.Fqdn = "db1.example.test"};
  freeipa::HostAddOptionalArgs opt;
  opt.Nsosversion = "Fedora 40";
  opt.Force = true;
  ASSERT_TRUE(sim->Admin()->HostAdd(&args, &opt).ok());

  ws->WriteConfig(HostConfig("192.0.2.10", "  mac_addresses = [\"AA:00:00:00:00:0A\"]\n") + R"(
data "freeipa_host" "db" {
  name = "db1.example.test"
}

data "freeipa_host" "web" {
  name = freeipa_host.h.name
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_host.db: Read complete [id=db1.example.test]"));
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_host.web: Reading..."));
  EXPECT_EQ(ws->Attr("data.freeipa_host.db", "operating_system"), freeipa::Json("Fedora 40"));
  EXPECT_EQ(ws->Attr("data.freeipa_host.web", "id"), freeipa::Json("web1.example.test"));
  EXPECT_EQ(ws->Attr("data.freeipa_host.web", "mac_addresses"),
            freeipa::Json(freeipa::Json::Array{"AA:00:00:00:00:0A"}));
  // A host in no host group yields an unset attribute, not an empty list.
  EXPECT_EQ(ws->Attr("data.freeipa_host.web", "memberof_hostgroup"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_host" "ghost" {
  name = "ghost.example.test"
}
)");
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001): ghost.example.test: host not found"));
  // The last configuration no longer names the resource, but a failed plan leaves the state alone,
  // so Generated still finds the password to search the logs for.
  ws->ExpectLogFree({kAdminPassword, Generated(*ws)});
}

}  // namespace
}  // namespace brackenfold::e2e
