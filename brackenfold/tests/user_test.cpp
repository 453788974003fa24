// freeipa_user and data.freeipa_user end to end: the real binary under the
// host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

freeipa::Result<freeipa::UserShowResult> ShowUser(const Sim& sim, const std::string& uid) {
  freeipa::UserShowArgs args;
  freeipa::UserShowOptionalArgs opt{.UID = uid, .All = true};
  return sim.Admin()->UserShow(&args, &opt);
}

std::string UserConfig(const std::string& last_name, const std::string& extra) {
  return R"(
resource "freeipa_user" "u" {
  first_name = "John"
  last_name  = ")" + last_name + R"("
  name       = "jdoe"
  userpassword = "UserPass-123"
)" + extra + "}\n";
}

using UserTest = SimTest;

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
  // The offset is kept on the way out; state shows it as given.
  EXPECT_EQ(sim->LastOptions("user_add").as_object().at("krbpasswordexpiration"),
            freeipa::Json("2031-06-01T12:00:00+02:00"));

  // In place: a new city, a manager and a password expiration, all sent.
  ws->WriteConfig(UserConfig("Doe", R"(
  city                     = "Lyon"
  telephone_numbers        = ["+33 1", "+33 2"]
  krb_principal_expiration = "2030-01-31T12:00:00Z"
  krb_password_expiration  = "2032-01-01T00:00:00Z"
  manager                  = "admin"
  uid_number               = 70001
)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.L, "Lyon");
  EXPECT_EQ(user->Result.Manager, "admin");
  ASSERT_TRUE(user->Result.Krbpasswordexpiration);
  EXPECT_EQ(user->Result.Krbpasswordexpiration->Unix(), freeipa::Time::Date(2032, 1, 1, 0, 0, 0).Unix());

  // Removing attributes clears them on the server; the uid number stays.
  ws->WriteConfig(UserConfig("Doe", ""));
  r = Must({"apply"});
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_FALSE(user->Result.L) << *user->Result.L;
  EXPECT_FALSE(user->Result.Telephonenumber);
  EXPECT_FALSE(user->Result.Krbprincipalexpiration);
  EXPECT_FALSE(user->Result.Manager);
  EXPECT_EQ(user->Result.Uidnumber, 70001);
  EXPECT_EQ(ws->Attr("freeipa_user.u", "city"), freeipa::Json());

  // A new last name replaces the user.
  ws->WriteConfig(UserConfig("Roe", ""));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(r.out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  user = ShowUser(*sim, "jdoe");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user->Result.Sn, "Roe");

  r = Must({"destroy"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_THAT(ShowUser(*sim, "jdoe").status().ToString(), HasSubstr("NotFound (4001)"));
  ws->ExpectLogFree({kAdminPassword, "UserPass-123"});
}

}  // namespace
}  // namespace brackenfold::e2e
