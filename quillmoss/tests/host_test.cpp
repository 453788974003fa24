// freeipa_host end to end.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "quillmoss/tests/e2e_kit.h"
#include "quillmoss/tests/state_file.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kWeb1 = "web1.example.test";
constexpr const char* kUserPasswordRemoved =
    "Removing “userpassword” attribute will not effectively delete the enrollment password from the host in "
    "FreeIPA.";
constexpr const char* kRandomUnset =
    "Unsetting (removing or setting to false) “random” attribute will not effectively delete the enrollment "
    "password from the host in FreeIPA.";

class HostTest : public SimTest {
 protected:
  freeipa::Result<freeipa::HostShowResult> Show(const std::string& fqdn) const {
    freeipa::HostShowArgs args{.Fqdn = fqdn};
    freeipa::HostShowOptionalArgs opt{.All = true};
    return sim->Admin()->HostShow(&args, &opt);
  }
  void AddOnServer(const std::string& fqdn, const std::string& description) const {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt{.Description = description, .Force = true};
    auto r = sim->Admin()->HostAdd(&args, &opt);
    ASSERT_TRUE(r.ok()) << r.status().ToString();
  }
  // One freeipa_host "h" with `body` after its fqdn and force.
  void Configure(const std::string& fqdn, const std::string& body) const {
    ws->WriteConfig("resource \"freeipa_host\" \"h\" {\n  fqdn  = \"" + fqdn + "\"\n  force = true\n" + body + "}\n");
  }
  void ExpectNoChanges() {
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes.")) << r.Text();
  }
  freeipa::Json Password() const { return ws->Attr("freeipa_host.h", "randompassword").value_or(freeipa::Json()); }
};

TEST_F(HostTest, LifecycleKeepsTheGeneratedPassword) {
  Configure(kWeb1, "  description = \"Web\"\n  random = true\n");
  Must({"apply"});
  auto host = Show(kWeb1);
  ASSERT_TRUE(host.ok()) << host.status().ToString();
  EXPECT_EQ(host->Result.Description, "Web");
  const freeipa::Json password = Password();
  ASSERT_EQ(password.kind(), freeipa::Json::Kind::kString);
  secrets.push_back(password.as_string());
  EXPECT_EQ(ws->Attr("freeipa_host.h", "managedby_hosts"), freeipa::Json(freeipa::Json::Array{kWeb1}));
  ExpectNoChanges();

  // In place: the generated password is carried over, not asked for again.
  Configure(kWeb1, "  description = \"Web server\"\n  random = true\n");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(Show(kWeb1)->Result.Description, "Web server");
  EXPECT_EQ(Password(), password);
  EXPECT_FALSE(sim->LastOptions("host_mod").as_object().contains("random"));

  // Dropping the description clears it on the server.
  Configure(kWeb1, "  random = true\n");
  Must({"apply"});
  EXPECT_FALSE(Show(kWeb1)->Result.Description);
  ExpectNoChanges();

  // A new name is a new host.
  Configure("web2.example.test", "  random = true\n");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(Show(kWeb1).status().ToString(), HasSubstr("NotFound"));
  ASSERT_TRUE(Show("web2.example.test").ok());
  EXPECT_NE(Password(), password);
  secrets.push_back(Password().as_string());

  Must({"destroy"});
  EXPECT_THAT(Show("web2.example.test").status().ToString(), HasSubstr("NotFound"));
  EXPECT_FALSE(ws->InState("freeipa_host.h"));
}

TEST_F(HostTest, ImportThenGoneOnTheServer) {
  AddOnServer(kWeb1, "Imported");
  Configure(kWeb1, "  description = \"Imported\"\n  random = true\n");
  HostRun r = Must({"import", "freeipa_host.h", kWeb1});
  EXPECT_THAT(r.Text(), HasSubstr("Resource import considerations"));
  EXPECT_THAT(r.Text(), HasSubstr("The enrollment password from the host in FreeIPA cannot be imported."));
  // The read after the import takes the server's description.
  EXPECT_EQ(ws->Attr("freeipa_host.h", "description"), freeipa::Json("Imported"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "managedby_hosts"), freeipa::Json(freeipa::Json::Array{kWeb1}));
  // "force" was not imported: an in-place change, nothing replaced.
  r = ws->Run({"plan"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy."));
  Must({"apply"});
  ExpectNoChanges();

  freeipa::HostDelArgs del{.Fqdn = {kWeb1}};
  ASSERT_TRUE(sim->Admin()->HostDel(&del, nullptr).ok());
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add, 0 to change, 0 to destroy."));
  // A host deleted between plan and destroy counts as destroyed.
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState("freeipa_host.h"));
}

// A host imported by its short name is the one FreeIPA finds for it, under
// the name FreeIPA stores: the plan keeps it. A short name that finds
// several hosts is refused with FreeIPA's reason.
TEST_F(HostTest, ImportByShortName) {
  AddOnServer(kWeb1, "Web");
  Configure(kWeb1, "  description = \"Web\"\n  random = true\n");
  Must({"import", "freeipa_host.h", "web1"});
  EXPECT_EQ(ws->Attr("freeipa_host.h", "fqdn"), freeipa::Json(kWeb1));
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy."));

  AddOnServer("db1.example.test", "");
  AddOnServer("db1.other.test", "");
  Configure("db1.example.test", "");
  std::filesystem::remove(ws->Path("state.json"));
  r = MustFail({"import", "freeipa_host.h", "db1"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to import state"));
  EXPECT_THAT(r.Text(), HasSubstr("The search criteria was not specific enough"));
  EXPECT_FALSE(ws->InState("freeipa_host.h"));
}

// No read can see a host's one-time password: after an import a configured
// one is sent (FreeIPA lets a staged one be reset). Once the host is
// enrolled FreeIPA refuses a new one: the plan warns, and the apply fails
// with FreeIPA's refusal, which changes nothing, until the configuration
// leaves it out.
TEST_F(HostTest, ImportedHostGetsTheConfiguredPasswordUntilEnrolled) {
  secrets.insert(secrets.end(), {"Enrol-1", "Enrol-2", "Enrol-3"});
  freeipa::HostAddArgs add{.Fqdn = kWeb1};
  freeipa::HostAddOptionalArgs add_opt{.Description = "Web", .Userpassword = std::string("Enrol-1"), .Force = true};
  ASSERT_TRUE(sim->Admin()->HostAdd(&add, &add_opt).ok());
  Configure(kWeb1, "  description = \"Web\"\n  userpassword = \"Enrol-2\"\n");
  Must({"import", "freeipa_host.h", kWeb1});
  EXPECT_EQ(ws->Run({"plan", "-detailed-exitcode"}).code, 2);
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("host_mod").as_object().at("userpassword"), freeipa::Json("Enrol-2"));
  ExpectNoChanges();

  ASSERT_EQ(sim->Post("/_sim/enroll", R"({"host": "web1.example.test"})"), "{}\n");
  Configure(kWeb1, "  description = \"Web server\"\n  userpassword = \"Enrol-3\"\n");
  HostRun r = ws->Run({"plan"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(r.Text(), HasSubstr("ignore_changes = [userpassword]"));
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Password cannot be set on enrolled host."));
  EXPECT_EQ(Show(kWeb1)->Result.Description, "Web");
  EXPECT_FALSE(Show(kWeb1)->Result.HasPassword.value_or(true));
  // Left out, as the message says: the plan settles.
  Configure(kWeb1, "  description = \"Web\"\n");
  Must({"apply"});
  ExpectNoChanges();
}

// Whatever the host held before, a password configured after an import is
// sent: by the first apply after it, or by a later one.
TEST_F(HostTest, PasswordAfterAnImportReachesAHostWithout) {
  secrets.insert(secrets.end(), {"Enrol-2", "Enrol-3"});
  AddOnServer(kWeb1, "Web");
  // Without "force" and "random", which an import cannot read: the plan is
  // empty.
  auto write = [&](const std::string& body) {
    ws->WriteConfig("resource \"freeipa_host\" \"h\" {\n  fqdn = \"" + std::string(kWeb1) + "\"\n" + body + "}\n");
  };
  write("  description = \"Web\"\n");
  Must({"import", "freeipa_host.h", kWeb1});
  ExpectNoChanges();
  write("  description = \"Web\"\n  userpassword = \"Enrol-2\"\n");
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("host_mod").as_object().at("userpassword"), freeipa::Json("Enrol-2"));

  write("  description = \"Web\"\n");
  Must({"apply"});
  write("  description = \"Web\"\n  userpassword = \"Enrol-3\"\n");
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("host_mod").as_object().at("userpassword"), freeipa::Json("Enrol-3"));
}

// FreeIPA lower-cases host names and drops a final dot: a host spelt
// otherwise keeps managing itself, and its plans settle.
TEST_F(HostTest, HostNamesCompareAsFreeIpaKeysThem) {
  AddOnServer("admin1.example.test", "");
  ws->WriteConfig(R"(
resource "freeipa_host" "caps" {
  fqdn  = "Web1.Example.Test"
  force = true
}
resource "freeipa_host" "dot" {
  fqdn  = "web2.example.test."
  force = true
}
resource "freeipa_host" "named" {
  fqdn            = "web3.example.test"
  force           = true
  managedby_hosts = ["WEB3.example.test", "Admin1.Example.Test"]
}
)");
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
  const std::pair<const char*, std::vector<std::string>> managers[] = {
      {"web1.example.test", {"web1.example.test"}},
      {"web2.example.test", {"web2.example.test"}},
      {"web3.example.test", {"admin1.example.test", "web3.example.test"}},
  };
  for (const auto& [fqdn, expected] : managers) {
    auto host = Show(fqdn);
    ASSERT_TRUE(host.ok()) << fqdn;
    auto held = host->Result.ManagedbyHost.value_or(std::vector<std::string>{});
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected) << fqdn;
  }
  ExpectNoChanges();
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("host_add_managedby").empty());
  EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
}

// Another spelling of the name FreeIPA stores (capitals, a final dot), by
// a fix of the configuration or an import under FreeIPA's spelling, keeps
// the host; only another name replaces it.
TEST_F(HostTest, NameSpeltOtherwiseChangesInPlace) {
  Configure("Web1.Example.Test", "  description = \"Web\"\n");
  Must({"apply"});
  for (const char* spelling : {"web1.example.test.", "WEB1.example.test"}) {
    SCOPED_TRACE(spelling);
    sim->ClearLog();
    Configure(spelling, "  description = \"Web\"\n");
    HostRun r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed.")) << r.Text();
    EXPECT_TRUE(sim->Requests("host_del").empty());
    EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
    ExpectNoChanges();
  }

  std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
  Configure("WEB1.example.test", "  description = \"Web\"\n");
  Must({"import", "freeipa_host.h", kWeb1});
  sim->ClearLog();
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
  EXPECT_TRUE(sim->Requests("host_del").empty());
  ExpectNoChanges();

  Configure("web9.example.test", "  description = \"Web\"\n");
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
}

// A manager named by its short name ("bastion") is the one host FreeIPA
// finds for it. The read keeps each configured spelling of a host FreeIPA
// holds, so plans settle after apply, refresh and import; two names of one
// host are one; a manager dropped from the set is taken off.
TEST_F(HostTest, ManagersNamedShortSettle) {
  AddOnServer("bastion.example.test", "");
  auto managers = [&] {
    auto held = Show(kWeb1)->Result.ManagedbyHost.value_or(std::vector<std::string>{});
    std::sort(held.begin(), held.end());
    return held;
  };
  auto sent = [&](const char* method) {
    std::vector<freeipa::Json> hosts;
    for (const auto& r : sim->Requests(method)) {
      hosts.push_back(r.as_object().at("params").as_array()[1].as_object().at("host"));
    }
    return hosts;
  };
  const std::vector<std::string> both{"bastion.example.test", kWeb1};
  struct Case {
    const char* name;
    const char* managers;
    bool sends;  // whether the change from the case before sends a managed-by command
  };
  const Case cases[] = {
      {"short name", R"(["web1.example.test", "bastion"])", true},
      {"capitals and final dots", R"(["WEB1.example.test.", "Bastion"])", false},
      {"two names of one host", R"(["web1.example.test", "bastion", "BASTION.example.test."])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(kWeb1, std::string("  managedby_hosts = ") + c.managers + "\n");
    sim->ClearLog();
    Must({"apply"});
    EXPECT_EQ(managers(), both);
    EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
    EXPECT_EQ(sim->Requests("host_add_managedby").empty(), !c.sends);
    // The apply's own check planned nothing; so does a plan after a refresh.
    Must({"refresh"});
    ExpectNoChanges();
  }

  // Two spellings of one manager leave the set: one removal, of that host.
  Configure(kWeb1, "  managedby_hosts = [\"web1.example.test\"]\n");
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(managers(), std::vector<std::string>{kWeb1});
  const auto removals = sent("host_remove_managedby");
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0].as_array().size(), 1u);

  // Back by its short name, then imported anew: the plan changes the
  // spelling alone and the apply sends no managed-by command.
  Configure(kWeb1, "  managedby_hosts = [\"web1.example.test\", \"bastion\"]\n");
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sent("host_add_managedby"), std::vector<freeipa::Json>{freeipa::Json(freeipa::Json::Array{"bastion"})});
  EXPECT_EQ(managers(), both);
  std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
  Must({"import", "freeipa_host.h", kWeb1});
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy.")) << r.Text();
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("host_add_managedby").empty());
  EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
  EXPECT_EQ(managers(), both);
}

// A short name that finds no host, or several, is an error that names it;
// nothing is added or taken off for it.
TEST_F(HostTest, ShortManagerNameFindingNoSingleHostFails) {
  AddOnServer("db1.example.test", "");
  AddOnServer("db1.partner.test", "");
  AddOnServer("bastion.example.test", "");
  struct Case {
    const char* name;
    const char* manager;
    const char* cause;
  };
  const Case cases[] = {
      {"no host", "ghost", "looking up host ghost: NotFound (4001): ghost: host not found"},
      {"two hosts", "db1",
       "looking up host db1: SingleMatchExpected (4027): The search criteria was not specific enough. Expected 1 "
       "and found 2."},
  };
  Configure(kWeb1, "");
  Must({"apply"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(kWeb1, std::string("  managedby_hosts = [\"web1.example.test\", \"") + c.manager + "\"]\n");
    sim->ClearLog();
    HostRun r = MustFail({"apply"});
    EXPECT_THAT(r.Text(), HasSubstr(c.cause));
    EXPECT_TRUE(sim->Requests("host_add_managedby").empty());
    EXPECT_TRUE(sim->Requests("host_remove_managedby").empty());
    EXPECT_EQ(Show(kWeb1)->Result.ManagedbyHost, std::vector<std::string>{kWeb1});
  }

  // A manager named short stands for the host FreeIPA found when it was
  // stored: another host enrolled later under its label changes nothing,
  // and taking the name out removes that host.
  Configure(kWeb1, "  managedby_hosts = [\"web1.example.test\", \"bastion\"]\n");
  Must({"apply"});
  AddOnServer("bastion.partner.test", "");
  ExpectNoChanges();
  Configure(kWeb1, "  managedby_hosts = [\"web1.example.test\"]\n");
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("host_remove_managedby").as_object().at("host"),
            freeipa::Json(freeipa::Json::Array{freeipa::Json("bastion.example.test")}));
  EXPECT_EQ(Show(kWeb1)->Result.ManagedbyHost, std::vector<std::string>{kWeb1});
}

// FreeIPA stores "" as no description: the plan settles on it.
TEST_F(HostTest, EmptyDescriptionSettles) {
  Configure(kWeb1, "  description = \"\"\n");
  Must({"apply"});
  ExpectNoChanges();
  sim->ClearLog();
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("host_mod").empty());
}

// "random" known only at apply (from another resource): the plan leaves the
// password to the apply, which fills it or not.
TEST_F(HostTest, RandomKnownOnlyAtApply) {
  for (const char* random : {"true", "false"}) {
    SCOPED_TRACE(random);
    ws->WriteConfig(std::string(R"(
resource "freeipa_hostgroup" "flag" {
  name = ")") + random + R"("
}
resource "freeipa_host" "h" {
  fqdn   = "web1.example.test"
  force  = true
  random = tobool(freeipa_hostgroup.flag.id)
}
)");
    HostRun r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("2 added, 0 changed, 0 destroyed.")) << r.Text();
    EXPECT_EQ(Password().is_null(), std::string(random) == "false");
    ExpectNoChanges();
    Must({"destroy"});
  }
}

TEST_F(HostTest, ConfigurationErrorAndPasswordWarnings) {
  Configure(kWeb1, "  random = true\n  userpassword = \"Enrol-1\"\n");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.Text(), HasSubstr("Invalid configuration"));
  EXPECT_THAT(r.Text(), HasSubstr("“userpassword” must not be set when “random” is set to true."));

  secrets.push_back("Enrol-1");
  Configure(kWeb1, "  userpassword = \"Enrol-1\"\n");
  Must({"apply"});
  Configure(kWeb1, "");
  r = Must({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Attribute modification considerations"));
  EXPECT_THAT(r.Text(), HasSubstr(kUserPasswordRemoved));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "userpassword"), freeipa::Json());

  Configure(kWeb1, "  random = true\n");
  Must({"apply"});
  const freeipa::Json first = Password();
  ASSERT_EQ(first.kind(), freeipa::Json::Kind::kString);
  secrets.push_back(first.as_string());
  Configure(kWeb1, "  random = false\n");
  r = Must({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr(kRandomUnset));
  EXPECT_EQ(Password(), freeipa::Json());

  // Turning it on again asks FreeIPA for a new one.
  Configure(kWeb1, "  random = true\n");
  Must({"apply"});
  ASSERT_EQ(Password().kind(), freeipa::Json::Kind::kString);
  secrets.push_back(Password().as_string());
  EXPECT_NE(Password(), first);
  EXPECT_EQ(sim->LastOptions("host_mod").as_object().at("random"), freeipa::Json(true));
}

// The host and its password exist once FreeIPA added it: a refused
// managed-by name fails the apply, and the state keeps both (tainted).
TEST_F(HostTest, RefusedManagerKeepsTheHostAndItsPassword) {
  Configure(kWeb1, "  random = true\n  managedby_hosts = [\"ghost.example.test\"]\n");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.Text(), HasSubstr("Failed to add host managed by hosts"));
  EXPECT_THAT(r.Text(), HasSubstr("FreeIPA refused ghost.example.test: no such entry"));
  EXPECT_TRUE(ws->Tainted("freeipa_host.h"));
  ASSERT_EQ(Password().kind(), freeipa::Json::Kind::kString);
  secrets.push_back(Password().as_string());
  EXPECT_TRUE(Show(kWeb1).ok());

  Configure(kWeb1, "  random = true\n");
  Must({"apply"});
  EXPECT_FALSE(ws->Tainted("freeipa_host.h"));
  secrets.push_back(Password().as_string());
}

// State written under schema version 0 (an "id", no managed-by hosts) is
// upgraded, then read from the server; the stored password survives.
TEST_F(HostTest, VersionZeroStateUpgradedThenRead) {
  Configure(kWeb1, "  description = \"Old\"\n  random = true\n");
  Must({"apply"});
  secrets.push_back("Old-Generated-1");

  freeipa::Json state = ReadState(*ws);
  auto& instance = OnlyInstance(state);
  instance["schema_version"] = freeipa::Json(0);
  instance["attributes"] = freeipa::Json(freeipa::Json::Object{
      {"id", freeipa::Json(kWeb1)},
      {"fqdn", freeipa::Json(kWeb1)},
      {"description", freeipa::Json("Old")},
      {"random", freeipa::Json(true)},
      {"userpassword", freeipa::Json()},
      {"randompassword", freeipa::Json("Old-Generated-1")},
      {"force", freeipa::Json(true)},
  });
  freeipa::Status written = WriteState(*ws, state);
  ASSERT_TRUE(written.ok()) << written.ToString();

  Must({"refresh"});
  freeipa::Json upgraded = ReadState(*ws);
  const auto& now = OnlyInstance(upgraded);
  EXPECT_EQ(now.at("schema_version"), freeipa::Json(1));
  EXPECT_FALSE(now.at("attributes").as_object().contains("id"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "randompassword"), freeipa::Json("Old-Generated-1"));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "managedby_hosts"), freeipa::Json(freeipa::Json::Array{kWeb1}));
  EXPECT_EQ(ws->Attr("freeipa_host.h", "description"), freeipa::Json("Old"));
  ExpectNoChanges();
}

}  // namespace
}  // namespace quillmoss::e2e
