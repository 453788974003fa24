// freeipa_user, the legacy half's user, end to end.
#include <filesystem>
#include <set>

#include <gmock/gmock.h>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

freeipa::Result<freeipa::UserShowResult> ShowUser(const Sim& sim, const std::string& uid) {
  freeipa::UserShowArgs args;
  freeipa::UserShowOptionalArgs opt;
  opt.UID = uid;
  opt.All = true;
  return sim.Admin()->UserShow(&args, &opt);
}

std::string User(const std::string& label, const std::string& name, const std::string& extra = "") {
  return "resource \"freeipa_user\" \"" + label + "\" {\n  first_name = \"Ada\"\n  last_name  = \"Lovelace\"\n" +
         "  name       = \"" + name + "\"\n" + extra + "}\n";
}

using LegacyUserTest = SimTest;

TEST_F(LegacyUserTest, CreateUpdateClearReplaceDestroy) {
  secrets.push_back("Initial-Pass-1");
  ws->WriteConfig(User("u", "ada", R"(  login_shell   = "/bin/zsh"
  job_title     = "Analyst"
  email_address = ["ada@example.test"]
  userpassword  = "Initial-Pass-1"
)"));
  Must({"apply"});
  auto user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok()) << user.status().ToString();
  EXPECT_EQ(user->Result.Loginshell, "/bin/zsh");
  EXPECT_EQ(user->Result.Title, "Analyst");
  EXPECT_EQ(user->Result.Mail, std::vector<std::string>{"ada@example.test"});
  EXPECT_EQ(ws->Attr("freeipa_user.u", "id"), freeipa::Json("ada"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(User("u", "ada", R"(  login_shell   = "/bin/zsh"
  job_title     = "Chief Analyst"
  email_address = ["ada@example.test"]
  userpassword  = "Initial-Pass-1"
)"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.Title, "Chief Analyst");

  // Attributes taken out of the configuration are taken off the server.
  ws->WriteConfig(User("u", "ada", "  userpassword  = \"Initial-Pass-1\"\n"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok());
  EXPECT_FALSE(user->Result.Title) << *user->Result.Title;
  EXPECT_FALSE(user->Result.Loginshell) << *user->Result.Loginshell;
  EXPECT_TRUE(!user->Result.Mail || user->Result.Mail->empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // A new login name is a new user.
  ws->WriteConfig(User("u", "ada2"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(ShowUser(*sim, "ada").status().ToString(), HasSubstr("NotFound"));
  EXPECT_TRUE(ShowUser(*sim, "ada2").ok());

  Must({"destroy"});
  EXPECT_THAT(ShowUser(*sim, "ada2").status().ToString(), HasSubstr("NotFound"));
  EXPECT_FALSE(ws->InState("freeipa_user.u"));
}

// FreeIPA stores a login name lower-cased: another spelling of it keeps the
// user (its password, keys and groups), also when imported under FreeIPA's
// spelling; another name replaces it.
TEST_F(LegacyUserTest, NameSpeltOtherwiseKeepsTheUser) {
  ws->WriteConfig(User("u", "Ada", "  job_title = \"Analyst\"\n"));
  Must({"apply"});
  ASSERT_TRUE(ShowUser(*sim, "ada").ok());
  sim->ClearLog();
  ws->WriteConfig(User("u", "ada", "  job_title = \"Analyst\"\n"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed.")) << r.Text();
  EXPECT_TRUE(sim->Requests("user_del").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  std::filesystem::remove(ws->Path("state.json"));  // as after "terraform state rm"
  ws->WriteConfig(User("u", "ADA", "  job_title = \"Analyst\"\n"));
  Must({"import", "freeipa_user.u", "ada"});
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced"))) << r.Text();
  EXPECT_TRUE(sim->Requests("user_del").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(User("u", "grace", "  job_title = \"Analyst\"\n"));
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
}

// An expiration taken out of the configuration is taken off the user.
TEST_F(LegacyUserTest, RemovedExpirationIsCleared) {
  ws->WriteConfig(User("u", "ada", R"(  krb_principal_expiration = "2030-01-01T00:00:00Z"
  krb_password_expiration  = "2030-06-01T00:00:00Z"
)"));
  Must({"apply"});
  auto user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok());
  EXPECT_TRUE(user->Result.Krbprincipalexpiration.has_value());
  ws->WriteConfig(User("u", "ada"));
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok());
  EXPECT_FALSE(user->Result.Krbprincipalexpiration.has_value());
  EXPECT_FALSE(user->Result.Krbpasswordexpiration.has_value());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
}

TEST_F(LegacyUserTest, ImportThenGoneOnTheServer) {
  freeipa::UserAddArgs add{.Givenname = "Ada", .Sn = "Lovelace"};
  freeipa::UserAddOptionalArgs add_opt;
  add_opt.UID = "imported";
  ASSERT_TRUE(sim->Admin()->UserAdd(&add, &add_opt).ok());

  ws->WriteConfig(User("u", "imported"));
  Must({"import", "freeipa_user.u", "imported"});
  EXPECT_EQ(ws->Attr("freeipa_user.u", "name"), freeipa::Json("imported"));
  // The name came from the identifier, so nothing is replaced; what
  // FreeIPA filled in from the names and login plans no removal.
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
  Must({"apply"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // Removed outside Terraform: the refresh drops it and the plan adds it.
  freeipa::UserDelArgs del;
  freeipa::UserDelOptionalArgs del_opt;
  del_opt.UID = std::vector<std::string>{"imported"};
  ASSERT_TRUE(sim->Admin()->UserDel(&del, &del_opt).ok());
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add"));
  Must({"apply"});
  EXPECT_TRUE(ShowUser(*sim, "imported").ok());

  // Gone again before the destroy: the destroy still succeeds.
  ASSERT_TRUE(sim->Admin()->UserDel(&del, &del_opt).ok());
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState("freeipa_user.u"));
}

// A user deleted with "preserve" is still shown by user_show, but it is out
// of its groups, disabled and without credentials: the user leaves the
// state with a warning, an update that reaches it fails, and it can be
// imported again once it is restored.
TEST_F(LegacyUserTest, PreservedUserLeavesTheState) {
  ws->WriteConfig(User("u", "ada", "  job_title = \"Analyst\"\n"));
  Must({"apply"});
  freeipa::UserDelArgs del;
  freeipa::UserDelOptionalArgs del_opt;
  del_opt.UID = std::vector<std::string>{"ada"};
  del_opt.Preserve = true;
  ASSERT_TRUE(sim->Admin()->UserDel(&del, &del_opt).ok());

  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out + r.err, HasSubstr("Preserved user"));
  EXPECT_THAT(r.out, HasSubstr("1 to add, 0 to change, 0 to destroy"));

  // Without a refresh the apply modifies the preserved entry: it must not
  // count as a change to the configured user.
  ws->WriteConfig(User("u", "ada", "  job_title = \"Chief\"\n"));
  r = MustFail({"apply", "-refresh=false"});
  EXPECT_THAT(r.out + r.err, HasSubstr("was deleted with \"preserve\""));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "job_title"), freeipa::Json("Analyst"));

  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_user.u"));
  r = MustFail({"import", "freeipa_user.u", "ada"});
  EXPECT_THAT(r.out + r.err, HasSubstr("Cannot import non-existent remote object"));
  r = MustFail({"apply"});
  EXPECT_THAT(r.out + r.err, HasSubstr("already exists"));

  freeipa::UserUndelArgs undel;
  freeipa::UserUndelOptionalArgs undel_opt;
  undel_opt.UID = "ada";
  ASSERT_TRUE(sim->Admin()->UserUndel(&undel, &undel_opt).ok());
  Must({"import", "freeipa_user.u", "ada"});
  Must({"apply"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  auto user = ShowUser(*sim, "ada");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.Title, "Chief");
}

// After an import the plan shows what the server holds, so the values the
// apply would replace are in it: both addresses, not only the configured one.
TEST_F(LegacyUserTest, ImportShowsTheServersValues) {
  freeipa::UserAddArgs add{.Givenname = "Pat", .Sn = "Doe"};
  freeipa::UserAddOptionalArgs add_opt;
  add_opt.UID = "pat";
  add_opt.Mail = std::vector<std::string>{"pat@one.example.test", "pat@two.example.test"};
  add_opt.L = "Oslo";
  ASSERT_TRUE(sim->Admin()->UserAdd(&add, &add_opt).ok());

  ws->WriteConfig("resource \"freeipa_user\" \"u\" {\n  first_name = \"Pat\"\n  last_name = \"Doe\"\n"
                  "  name = \"pat\"\n  city = \"Bergen\"\n  email_address = [\"pat@one.example.test\"]\n}\n");
  Must({"import", "freeipa_user.u", "pat"});
  EXPECT_EQ(ws->Attr("freeipa_user.u", "city"), freeipa::Json("Oslo"));
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr(R"("Oslo" -> "Bergen")"));
  EXPECT_THAT(r.out,
              HasSubstr(R"(["pat@one.example.test", "pat@two.example.test"] -> ["pat@one.example.test"])"));
}

// FreeIPA deletes every principal of a user given an empty list, the
// canonical one included, and the user can no longer log in: an emptied or
// removed "krb_principal_name" is never sent.
TEST_F(LegacyUserTest, PrincipalsAreNeverEmptied) {
  ws->WriteConfig(User("u", "ada", "  krb_principal_name = [\"ada@EXAMPLE.TEST\", \"lovelace@EXAMPLE.TEST\"]\n") +
                  User("v", "bea", "  krb_principal_name = []\n"));
  Must({"apply"});
  for (const auto& add : sim->Requests("user_add")) {
    const auto& options = add.as_object().at("params").as_array()[1].as_object();
    if (options.at("uid") == freeipa::Json("bea")) {
      EXPECT_FALSE(options.contains("krbprincipalname"));
    }
  }
  for (const char* change : {"  krb_principal_name = []\n", ""}) {
    ws->WriteConfig(User("u", "ada", change) + User("v", "bea", "  krb_principal_name = []\n"));
    sim->ClearLog();
    Must({"apply"});
    EXPECT_TRUE(sim->Requests("user_mod").empty()) << change;
    for (const char* uid : {"ada", "bea"}) {
      auto user = ShowUser(*sim, uid);
      ASSERT_TRUE(user.ok()) << uid;
      ASSERT_TRUE(user->Result.Krbprincipalname) << uid;
      EXPECT_THAT(*user->Result.Krbprincipalname, ::testing::Contains(std::string(uid) + "@EXAMPLE.TEST")) << uid;
    }
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }
}

// No read can see a user's password: after an import the configured
// password settings are sent with the first apply. Later changes are sent
// as ever.
TEST_F(LegacyUserTest, ImportedUsersGetTheConfiguredPasswordSettings) {
  secrets.insert(secrets.end(), {"Kept-Pass-1", "Imported-Pass-1", "Changed-Pass-1"});
  for (const char* uid : {"pw", "rnd"}) {
    freeipa::UserAddArgs add{.Givenname = "Ada", .Sn = "Lovelace"};
    freeipa::UserAddOptionalArgs add_opt;
    add_opt.UID = uid;
    add_opt.Userpassword = "Kept-Pass-1";
    ASSERT_TRUE(sim->Admin()->UserAdd(&add, &add_opt).ok());
  }
  const std::string job = "  job_title = \"Analyst\"\n";
  ws->WriteConfig(User("pw", "pw", job + "  userpassword = \"Imported-Pass-1\"\n") +
                  User("rnd", "rnd", job + "  random_password = true\n"));
  Must({"import", "freeipa_user.pw", "pw"});
  Must({"import", "freeipa_user.rnd", "rnd"});
  sim->ClearLog();
  Must({"apply"});
  auto mods = sim->Requests("user_mod");
  ASSERT_EQ(mods.size(), 2u);
  for (const auto& mod : mods) {
    const auto& options = mod.as_object().at("params").as_array()[1].as_object();
    EXPECT_EQ(options.at("title"), freeipa::Json("Analyst"));
    if (options.at("uid") == freeipa::Json("pw")) {
      EXPECT_EQ(options.at("userpassword"), freeipa::Json("Imported-Pass-1"));
    } else {
      EXPECT_EQ(options.at("random"), freeipa::Json(true));
    }
  }
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(User("pw", "pw", job + "  userpassword = \"Changed-Pass-1\"\n") +
                  User("rnd", "rnd", job + "  random_password = true\n"));
  sim->ClearLog();
  Must({"apply"});
  ASSERT_EQ(sim->Requests("user_mod").size(), 1u);
  EXPECT_TRUE(sim->LastOptions("user_mod").as_object().contains("userpassword"));
}

// A password configured in a run after the import is sent, though the
// user has one.
TEST_F(LegacyUserTest, APasswordConfiguredAfterTheFirstRunIsSent) {
  secrets.insert(secrets.end(), {"Kept-Pass-1", "Later-Pass-1"});
  freeipa::UserAddArgs add{.Givenname = "Ada", .Sn = "Lovelace"};
  freeipa::UserAddOptionalArgs add_opt;
  add_opt.UID = "kept";
  add_opt.Userpassword = "Kept-Pass-1";
  ASSERT_TRUE(sim->Admin()->UserAdd(&add, &add_opt).ok());

  ws->WriteConfig(User("u", "kept"));
  Must({"import", "freeipa_user.u", "kept"});
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("No changes."));
  ws->WriteConfig(User("u", "kept", "  userpassword = \"Later-Pass-1\"\n"));
  sim->ClearLog();
  Must({"apply"});
  ASSERT_EQ(sim->Requests("user_mod").size(), 1u);
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().at("userpassword"), freeipa::Json("Later-Pass-1"));
}

// Every callback of one provider process shares one logged-in session.
TEST_F(LegacyUserTest, OneSessionForTheWholeApply) {
  ws->WriteConfig(User("a", "u1") + User("b", "u2") + User("c", "u3"));
  sim->ClearLog();
  Must({"apply"});
  std::set<std::string> sessions;
  const freeipa::Json log = freeipa::Json::Parse(sim->Get("/_sim/log")).value();
  for (const auto& entry : log.as_array()) {
    const auto& e = entry.as_object();
    if (e.at("body").as_string().find("\"user_add\"") == std::string::npos) continue;
    const auto& cookie = e.at("headers").as_object().at("Cookie");
    sessions.insert(cookie.is_null() ? "<none>" : cookie.as_string());
  }
  EXPECT_EQ(sessions.size(), 1u) << ::testing::PrintToString(sessions);
  for (const char* uid : {"u1", "u2", "u3"}) EXPECT_TRUE(ShowUser(*sim, uid).ok()) << uid;
}

}  // namespace
}  // namespace quillmoss::e2e
