// freeipa_user and data.freeipa_user end to end: the real binary under the
// host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/user_fixture.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(UserTest, LifecycleUpdateClearReplaceDestroy) {
  ws->WriteConfig(UserConfig("Doe", R"(
  city                     = "Paris"
  telephone_numbers        = ["+33 1", "+33 2"]
  krb_principal_expiration = "2030-01-31T12:00:00Z"
  krb_password_expiration  = "2031-06-01T12:00:00+02:00"
  uid_number               = 70001
)"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 1 added, 0 changed, 0 destroyed."));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "id"), freeipa::Json("jdoe"));
  auto user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok()) << user.status().ToString();
  EXPECT_EQ(user->Result.L, "Paris");
  EXPECT_EQ(user->Result.Uidnumber, 70001);
  // FreeIPA takes dates only in UTC with "Z"; state shows it as given.
  EXPECT_EQ(sim->LastOptions("user_add").as_object().at("krbpasswordexpiration"),
            freeipa::Json("2031-06-01T10:00:00Z"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "krb_password_expiration"), freeipa::Json("2031-06-01T12:00:00+02:00"));

  // In place: a new city, password, manager and password expiration, all sent.
  ws->WriteConfig(UserConfig("Doe", R"(
  city                     = "Lyon"
  telephone_numbers        = ["+33 1", "+33 2"]
  krb_principal_expiration = "2030-01-31T12:00:00Z"
  krb_password_expiration  = "2032-01-01T00:00:00Z"
  manager                  = "admin"
  uid_number               = 70001
)", "UserPass-456"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.L, "Lyon");
  EXPECT_EQ(user->Result.Manager, std::vector<std::string>{"admin"});
  // The password, then the expiration FreeIPA reset with it, in a modify of its own.
  auto mods = sim->Requests("user_mod");
  ASSERT_GE(mods.size(), 2u);
  EXPECT_EQ(mods[mods.size() - 2].as_object().at("params").as_array()[1].as_object().at("userpassword"),
            freeipa::Json("UserPass-456"));
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().size(), 3u);  // uid, krbpasswordexpiration, version
  ASSERT_TRUE(user->Result.Krbpasswordexpiration);
  EXPECT_EQ(user->Result.Krbpasswordexpiration->Unix(), freeipa::Time::Date(2032, 1, 1, 0, 0, 0).Unix());

  // Removing attributes clears them on the server; the uid number stays.
  ws->WriteConfig(UserConfig("Doe", "", "UserPass-456"));
  r = Must({"apply"});
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_FALSE(user->Result.L) << *user->Result.L;
  EXPECT_FALSE(user->Result.Telephonenumber);
  EXPECT_FALSE(user->Result.Krbprincipalexpiration);
  EXPECT_FALSE(user->Result.Manager);
  EXPECT_EQ(user->Result.Uidnumber, 70001);
  EXPECT_EQ(ws->Attr("freeipa_user.u", "city"), freeipa::Json());

  // A new last name is changed in place: the user keeps its password,
  // keys and groups.
  ws->WriteConfig(UserConfig("Roe", "", "UserPass-456"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().at("sn"), freeipa::Json("Roe"));
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.Sn, "Roe");
  EXPECT_EQ(user->Result.HasPassword, true);

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(ShowUser(*sim, "jdoe").status().ToString(), HasSubstr("NotFound (4001)"));
}

TEST_F(UserTest, ManagerNamedInCapitalsSettles) {
  freeipa::UserAddArgs args{.Givenname = "B", .Sn = "Ob"};
  freeipa::UserAddOptionalArgs opt{.UID = "bob"};
  ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  ws->WriteConfig(UserConfig("Doe", "  manager = \"Bob\"\n"));
  Must({"apply"});
  auto user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok()) << user.status().ToString();
  EXPECT_EQ(user->Result.Manager, std::vector<std::string>{"bob"});
  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
}

// user_show finds a user deleted with "preserve": the read reports it and
// Terraform no longer counts it as present.
TEST_F(UserTest, PreservedUserIsReported) {
  ws->WriteConfig(UserConfig("Doe", ""));
  Must({"apply"});
  ASSERT_TRUE(PreserveUser(*sim, "jdoe").ok());

  HostRun r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out + r.err, HasSubstr("Preserved user"));
  EXPECT_THAT(r.out + r.err, HasSubstr("user_undel"));
  EXPECT_THAT(r.out, HasSubstr("1 to add, 0 to change, 0 to destroy"));
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_user.u"));

  // The data source does not find it either.
  ws->WriteConfig("data \"freeipa_user\" \"d\" {\n  name = \"jdoe\"\n}\n");
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("jdoe: user not found: it was deleted with \"preserve\""));
}

// user_mod reaches a preserved user too: an apply that did not refresh
// first changes it but must not report the user as updated, and the state
// keeps the prior values until the next refresh drops the user.
TEST_F(UserTest, UpdateOfPreservedUserFails) {
  ws->WriteConfig(UserConfig("Doe", "  city = \"Paris\"\n"));
  Must({"apply"});
  ASSERT_TRUE(PreserveUser(*sim, "jdoe").ok());

  ws->WriteConfig(UserConfig("Doe", "  city = \"Lyon\"\n"));
  HostRun r = MustFail({"apply", "-refresh=false"});
  EXPECT_THAT(r.out + r.err, HasSubstr("was deleted with \"preserve\""));
  EXPECT_FALSE(sim->Requests("user_mod").empty());
  EXPECT_EQ(ws->Attr("freeipa_user.u", "city"), freeipa::Json("Paris"));

  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("1 to add, 0 to change, 0 to destroy"));
}

// When the modify that puts back the configured expiration after a new
// password fails, or its answer is lost, the apply fails: a create keeps the
// user tainted, an update records the password and no expiration, so the
// next plan sets the expiration alone.
TEST_F(UserTest, PasswordExpirationAfterAFailedSecondModify) {
  const std::string expiration = "  krb_password_expiration = \"2032-01-01T00:00:00Z\"\n";
  auto held = [&] {
    auto user = ShowUser(*sim, "jdoe");
    return user.ok() && user->Result.Krbpasswordexpiration &&
           user->Result.Krbpasswordexpiration->Unix() == freeipa::Time::Date(2032, 1, 1, 0, 0, 0).Unix();
  };
  const std::string refused =
      R"({"kind": "rpc_body", "method": "user_mod", "body": "{\"result\": null, \"error\": {\"code\": 903, )"
      R"(\"name\": \"InternalError\", \"message\": \"an internal error has occurred\", \"data\": {}}}")";
  ws->WriteConfig(UserConfig("Doe", expiration));
  sim->Fault(refused + "}");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("setting the password expiration after the password"));
  EXPECT_TRUE(ws->Tainted("freeipa_user.u"));
  Must({"apply"});
  EXPECT_TRUE(held());

  // The second modify refused, or run with its answer lost.
  for (const auto& [fault, ran] : {std::pair{refused + R"(, "skip": 1})", false},
                                   std::pair{std::string(R"({"kind": "reset", "method": "user_mod", "skip": 1})"),
                                             true}}) {
    SCOPED_TRACE(fault);
    ws->WriteConfig(UserConfig("Doe", expiration, ran ? "UserPass-789" : "UserPass-456"));
    sim->Fault(fault);
    r = MustFail({"apply"});
    EXPECT_EQ(held(), ran);
    EXPECT_EQ(ws->Attr("freeipa_user.u", "krb_password_expiration"), freeipa::Json());
    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 2) << plan.Text();
    EXPECT_THAT(plan.out, ::testing::ContainsRegex(R"(\+ krb_password_expiration +=)"));
    EXPECT_THAT(plan.out, Not(HasSubstr("userpassword")));
    // Where the lost modify ran, sending it again changes nothing: FreeIPA's
    // EmptyModlist says the user holds it, which is no warning.
    r = ran ? ws->ApplyAfterLostUpdate("the expiration's user_mod") : ws->Run({"apply"});
    EXPECT_EQ(r.code, 0) << r.Text();
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("Client Warning")));
    EXPECT_TRUE(held());
  }

  // The same instant at another offset is the expiration the user holds.
  ws->WriteConfig(UserConfig("Doe", "  krb_password_expiration = \"2032-01-01T02:00:00+02:00\"\n", "UserPass-789"));
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

// The attribute holds one of the user's managers: a change adds the new one
// and removes the old, and managers set by others stay.
TEST_F(UserTest, SeveralManagersOnTheServer) {
  for (const char* uid : {"ann", "bob", "carl"}) {
    freeipa::UserAddArgs args{.Givenname = "M", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  }
  ws->WriteConfig(UserConfig("Doe", "  manager = \"bob\"\n"));
  Must({"apply"});
  freeipa::UserAddManagerArgs add;
  freeipa::UserAddManagerOptionalArgs add_opt{.UID = "jdoe", .User = std::vector<std::string>{"ann"}};
  ASSERT_TRUE(sim->Admin()->UserAddManager(&add, &add_opt).ok());

  // The configured manager is among the server's: nothing to change.
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "manager"), freeipa::Json("bob"));

  auto managers = [&] {
    auto user = ShowUser(*sim, "jdoe");
    EXPECT_TRUE(user.ok()) << user.status().ToString();
    return user.ok() ? user->Result.Manager.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
  };
  ws->WriteConfig(UserConfig("Doe", "  manager = \"carl\"\n"));
  Must({"apply"});
  EXPECT_THAT(managers(), ::testing::UnorderedElementsAre("ann", "carl"));
  EXPECT_TRUE(sim->Requests("user_mod").empty());
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // A change of case names the same user: no change is planned.
  ws->WriteConfig(UserConfig("Doe", "  manager = \"Carl\"\n"));
  EXPECT_EQ(ws->Run({"plan", "-detailed-exitcode"}).code, 0);

  // A manager FreeIPA cannot find fails the update and changes nothing.
  ws->WriteConfig(UserConfig("Doe", "  manager = \"nobody\"\n"));
  HostRun failed = MustFail({"apply"});
  EXPECT_THAT(failed.err, HasSubstr("adding manager nobody: nobody: no such entry"));
  EXPECT_THAT(managers(), ::testing::UnorderedElementsAre("ann", "carl"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "manager"), freeipa::Json("carl"));

  // Taken away on the server, leaving another: the read shows that one.
  freeipa::UserRemoveManagerArgs remove;
  freeipa::UserRemoveManagerOptionalArgs remove_opt{.UID = "jdoe", .User = std::vector<std::string>{"carl"}};
  ASSERT_TRUE(sim->Admin()->UserRemoveManager(&remove, &remove_opt).ok());
  Must({"refresh"});
  EXPECT_EQ(ws->Attr("freeipa_user.u", "manager"), freeipa::Json("ann"));

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

TEST_F(UserTest, RemovedPrincipalsAndRequiredTextsStayOnTheServer) {
  ws->WriteConfig(UserConfig("Doe", R"(
  full_name          = "John X Doe"
  home_directory     = "/home/jx"
  krb_principal_name = ["jdoe@EXAMPLE.TEST", "jx@EXAMPLE.TEST"]
)"));
  Must({"apply"});
  const std::vector<std::string> principals{"jdoe@EXAMPLE.TEST", "jx@EXAMPLE.TEST"};
  for (const char* principal_list : {"", "  krb_principal_name = []\n"}) {
    // FreeIPA requires the full name and the home directory, and a user
    // without principals cannot log in: what leaves the configuration stays.
    ws->WriteConfig(UserConfig("Doe", principal_list));
    Must({"apply"});
    auto user = ShowUser(*sim, "jdoe");
    ASSERT_TRUE(user.ok()) << user.status().ToString();
    EXPECT_EQ(user->Result.Cn, "John X Doe");
    EXPECT_EQ(user->Result.Homedirectory, "/home/jx");
    EXPECT_EQ(user->Result.Krbprincipalname, principals) << principal_list;
    EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  }
}

TEST_F(UserTest, ValuesFreeIPANormalizesSettle) {
  ws->WriteConfig(UserConfig("Doe", R"(
  ssh_public_key     = ["ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGf6mjr6N8ujEW7XkZbJsSQzKIBFVmsuAqSzZy7bzf9z a@b\n"]
  krb_principal_name = ["JDoe", "jx"]
  email_address      = []
)"));
  Must({"apply"});
  auto user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok()) << user.status().ToString();
  EXPECT_FALSE(user->Result.Mail) << "FreeIPA's default address was added";
  EXPECT_EQ(user->Result.Krbprincipalname, (std::vector<std::string>{"jdoe@EXAMPLE.TEST", "jx@EXAMPLE.TEST"}));
  HostRun r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// A reset of a user Terraform made, or a password set again after it was
// removed, goes to the server even where the user has one.
TEST_F(UserTest, PasswordResetReachesTheServer) {
  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name = "John"
  last_name  = "Doe"
  name       = "jdoe"
}
)");
  Must({"apply"});
  freeipa::UserModArgs args;
  freeipa::UserModOptionalArgs opt{.UID = "jdoe", .Userpassword = std::string("Own-Pass-1")};
  ASSERT_TRUE(sim->Admin()->UserMod(&args, &opt).ok());
  secrets.push_back("Own-Pass-1");

  ws->WriteConfig(UserConfig("Doe", ""));
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().at("userpassword"), freeipa::Json("UserPass-123"));

  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name = "John"
  last_name  = "Doe"
  name       = "jdoe"
}
)");
  Must({"apply"});
  ws->WriteConfig(UserConfig("Doe", "", "UserPass-456"));
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().at("userpassword"), freeipa::Json("UserPass-456"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes"));
}

TEST_F(UserTest, GoneOnTheServer) {
  ws->WriteConfig(UserConfig("Doe", ""));
  Must({"apply"});
  freeipa::UserDelArgs del;
  freeipa::UserDelOptionalArgs del_opt{.UID = std::vector<std::string>{"jdoe"}};
  ASSERT_TRUE(sim->Admin()->UserDel(&del, &del_opt).ok());

  // A destroy that finds the user already gone still finishes.
  HostRun r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_FALSE(ws->InState("freeipa_user.u"));

  Must({"apply"});
  ASSERT_TRUE(sim->Admin()->UserDel(&del, &del_opt).ok());
  r = Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_user.u"));
  EXPECT_THAT(ws->ProviderLog(), HasSubstr("[DEBUG] User not found"));
}

TEST_F(UserTest, CreateAndUpdateFailures) {
  // A date that does not parse stops the create before anything is sent.
  ws->WriteConfig(UserConfig("Doe", "  krb_principal_expiration = \"2025-13-01T00:00:00Z\"\n"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error: Attribute format"));
  EXPECT_THAT(r.err, HasSubstr("The krb_principal_expiration timestamp could not be parsed as RFC3339: "));
  EXPECT_TRUE(sim->Requests("user_add").empty());
  EXPECT_FALSE(ws->InState("freeipa_user.u"));

  // The user exists already: FreeIPA's error, no state.
  freeipa::UserAddArgs args{.Givenname = "J", .Sn = "D"};
  freeipa::UserAddOptionalArgs opt{.UID = "jdoe"};
  ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  ws->WriteConfig(UserConfig("Doe", ""));
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa user: DuplicateEntry (4002)"));
  EXPECT_FALSE(ws->InState("freeipa_user.u"));
}

TEST_F(UserTest, ServerNumberOutsideThirtyTwoBits) {
  ws->WriteConfig(UserConfig("Doe", "  uid_number = 70002\n"));
  Must({"apply"});
  freeipa::UserModArgs args;
  freeipa::UserModOptionalArgs opt{.UID = "jdoe", .Setattr = std::vector<std::string>{"uidnumber=3000000000"}};
  ASSERT_TRUE(sim->Admin()->UserMod(&args, &opt).ok());
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("with freeipa_user.u.uid_number"));
  EXPECT_THAT(r.err, HasSubstr("3000000000 does not fit a 32-bit integer"));
}

TEST_F(UserTest, GeneratedPasswordNeverLogged) {
  ws->WriteConfig(R"(
resource "freeipa_user" "r" {
  first_name      = "Rand"
  last_name       = "Om"
  name            = "random"
  random_password = true
}
)");
  Must({"apply"});
  std::string log = ws->ProviderLog();
  EXPECT_THAT(log, HasSubstr("[DEBUG] Create freeipa user \\\"random\\\" returns UserAddResult"));
  // The add reply carried the generated password: only its mask is logged.
  size_t at = log.find("randompassword");
  ASSERT_NE(at, std::string::npos);
  const std::string masked = R"(randompassword\":\"********\")";
  for (; at != std::string::npos; at = log.find("randompassword", at + 1)) {
    EXPECT_EQ(log.substr(at, masked.size()), masked) << log.substr(at, 60);
  }
}

TEST_F(UserTest, DataSourceAtPlanAndAtApply) {
  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name     = "John"
  last_name      = "Doe"
  name           = "jdoe"
  initials       = "JXD"
  ssh_public_key = ["ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGf6mjr6N8ujEW7XkZbJsSQzKIBFVmsuAqSzZy7bzf9z a@b"]
  krb_password_expiration = "2031-06-01T12:00:00+02:00"
}

data "freeipa_user" "admin" {
  name = "admin"
}

data "freeipa_user" "jdoe" {
  name = freeipa_user.u.name
}
)");
  HostRun r = Must({"apply"});
  // Known at plan time: read then; the other waits for the user.
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_user.admin: Read complete [id=admin]"));
  EXPECT_THAT(r.out, HasSubstr("data.freeipa_user.jdoe: Reading..."));
  EXPECT_EQ(ws->Attr("data.freeipa_user.admin", "memberof_group"), freeipa::Json(freeipa::Json::Array{"admins", "trust admins"}));
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "id"), freeipa::Json("jdoe"));
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "first_name"), freeipa::Json("John"));
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "initials"), freeipa::Json("JXD"));
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "krb_password_expiration"), freeipa::Json("2031-06-01T10:00:00Z"));
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "ssh_public_key").value().as_array().size(), 1u);
  EXPECT_EQ(ws->Attr("data.freeipa_user.jdoe", "memberof_indirect_group"), freeipa::Json());

  ws->WriteConfig(R"(
data "freeipa_user" "ghost" {
  name = "ghost"
}
)");
  r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("Error: Client Error"));
  EXPECT_THAT(r.err, HasSubstr("NotFound (4001): ghost: user not found"));
}

}  // namespace
}  // namespace brackenfold::e2e
