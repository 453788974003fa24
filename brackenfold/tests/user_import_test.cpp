// freeipa_user imported: the first read takes the server's values, the
// plan after it shows what the apply changes. The real binary under the
// host harness against the simulator.
#include <gmock/gmock.h>

#include "brackenfold/tests/user_fixture.h"

namespace brackenfold::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(UserTest, LoginInCapitalsImportedUnderTheServersSpelling) {
  freeipa::UserAddArgs args{.Givenname = "Ann", .Sn = "Lee"};
  freeipa::UserAddOptionalArgs opt{.UID = "alee"};
  ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name = "Ann"
  last_name  = "Lee"
  name       = "ALee"
}
)");
  Must({"import", "freeipa_user.u", "alee"});
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
}

TEST_F(UserTest, ImportThenSamePlanReplacesNothing) {
  freeipa::UserAddArgs args{.Givenname = "Ann", .Sn = "Lee"};
  freeipa::UserAddOptionalArgs opt{.UID = "alee", .L = "Oslo"};
  ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());

  ws->WriteConfig(R"(
resource "freeipa_user" "u" {
  first_name = "Ann"
  last_name  = "Lee"
  name       = "alee"
  city       = "Oslo"
}
)");
  HostRun r = Must({"import", "freeipa_user.u", "alee"});
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "name"), freeipa::Json("alee"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "first_name"), freeipa::Json("Ann"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "last_name"), freeipa::Json("Lee"));
  EXPECT_EQ(ws->Attr("freeipa_user.u", "city"), freeipa::Json("Oslo"));
  // The number FreeIPA assigned is the server's, as after a create; a home
  // directory it fills in and keeps when unconfigured stays out.
  EXPECT_EQ(ws->Attr("freeipa_user.u", "uid_number").value_or(freeipa::Json()).kind(), freeipa::Json::Kind::kNumber);
  EXPECT_EQ(ws->Attr("freeipa_user.u", "home_directory"), freeipa::Json());

  // What FreeIPA filled in from the names, login and its settings stays
  // null too: nothing is planned away.
  EXPECT_EQ(ws->Attr("freeipa_user.u", "login_shell"), freeipa::Json());
  EXPECT_EQ(ws->Attr("freeipa_user.u", "display_name"), freeipa::Json());
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
}

// The first read after an import takes the server's values: the plan shows
// what the apply changes. Values configured as FreeIPA fills them in cannot
// be told from filled ones: they plan an update that sends none of them.
TEST_F(UserTest, ImportShowsTheServersValues) {
  freeipa::UserAddArgs args{.Givenname = "Ann", .Sn = "Lee"};
  freeipa::UserAddOptionalArgs opt{.UID = "alee", .Carlicense = std::vector<std::string>{"CAR-OLD"}};
  ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  const std::string config = R"(
resource "freeipa_user" "u" {
  first_name    = "Ann"
  last_name     = "Lee"
  name          = "alee"
  display_name  = "Ann Lee"
  initials      = "AL"
  gecos         = "Ann Lee"
  login_shell   = "/bin/sh"
  email_address = ["alee@example.test"]
  car_license   = CARS
}
)";
  auto with_cars = [&](const std::string& cars) {
    std::string text = config;
    text.replace(text.find("CARS"), 4, cars);
    return text;
  };
  ws->WriteConfig(with_cars("[]"));
  Must({"import", "freeipa_user.u", "alee"});
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, HasSubstr("\"CAR-OLD\""));
  EXPECT_THAT(r.out, Not(HasSubstr("+ car_license")));

  ws->WriteConfig(with_cars("[\"CAR-OLD\"]"));
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("+ display_name"));
  EXPECT_THAT(r.out, Not(HasSubstr("car_license")));
  sim->ClearLog();
  Must({"apply"});
  for (const auto& request : sim->Requests("user_mod")) {
    for (const auto& [key, value] : request.as_object().at("params").as_array().at(1).as_object()) {
      EXPECT_TRUE(key == "uid" || key == "version") << key << " sent";
    }
  }
  r = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
}

// FreeIPA's own admin has no first name: a configured one is added in
// place, never by replacing the user.
TEST_F(UserTest, UserWithoutFirstNameImported) {
  ws->WriteConfig(R"(
resource "freeipa_user" "admin" {
  first_name  = "Admin"
  last_name   = "Administrator"
  name        = "admin"
  gecos       = "Administrator"
  login_shell = "/bin/bash"
}
)");
  Must({"import", "freeipa_user.admin", "admin"});
  EXPECT_EQ(ws->Attr("freeipa_user.admin", "first_name"), freeipa::Json());
  HostRun r = Must({"plan"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  EXPECT_THAT(r.out, HasSubstr("0 to add, 1 to change, 0 to destroy"));
  Must({"apply"});
  auto admin = ShowUser(*sim, "admin");
  ASSERT_TRUE(admin.ok()) << admin.status().ToString();
  EXPECT_EQ(admin->Result.Givenname, "Admin");
  EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
}

// No read can see a user's password: after an import the plan shows a
// configured one (or "random") as a change, and the apply sends it.
TEST_F(UserTest, ImportedUsersGetTheConfiguredPasswords) {
  for (const char* uid : {"alee", "bkim"}) {
    freeipa::UserAddArgs args{.Givenname = "A", .Sn = "B"};
    freeipa::UserAddOptionalArgs opt{.UID = uid, .Userpassword = std::string("Old-Pass-1")};
    ASSERT_TRUE(sim->Admin()->UserAdd(&args, &opt).ok());
  }
  secrets.push_back("Old-Pass-1");
  const std::string config = R"(
resource "freeipa_user" "a" {
  first_name   = "A"
  last_name    = "B"
  name         = "alee"
  userpassword = "PASSWORD"
}
resource "freeipa_user" "b" {
  first_name      = "A"
  last_name       = "B"
  name            = "bkim"
  random_password = true
}
)";
  auto with_password = [&](const std::string& password) {
    std::string text = config;
    text.replace(text.find("PASSWORD"), 8, password);
    return text;
  };
  ws->WriteConfig(with_password("UserPass-123"));
  Must({"import", "freeipa_user.a", "alee"});
  Must({"import", "freeipa_user.b", "bkim"});
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.code, 2) << plan.Text();
  EXPECT_THAT(plan.out, HasSubstr("+ userpassword"));
  EXPECT_THAT(plan.out, HasSubstr("+ random_password"));
  sim->ClearLog();
  Must({"apply"});
  EXPECT_EQ(sim->Requests("user_mod").size(), 2u);
  bool password_sent = false, random_sent = false;
  for (const auto& request : sim->Requests("user_mod")) {
    const auto& options = request.as_object().at("params").as_array().at(1).as_object();
    password_sent = password_sent || (options.contains("userpassword") && options.at("uid") == freeipa::Json("alee") &&
                                      options.at("userpassword") == freeipa::Json("UserPass-123"));
    random_sent = random_sent || (options.contains("random") && options.at("uid") == freeipa::Json("bkim"));
  }
  EXPECT_TRUE(password_sent);
  EXPECT_TRUE(random_sent);
  EXPECT_EQ(ws->Run({"plan", "-detailed-exitcode"}).code, 0);

  // Managed from here on: a change goes out.
  ws->WriteConfig(with_password("UserPass-456"));
  Must({"apply"});
  EXPECT_EQ(sim->LastOptions("user_mod").as_object().at("userpassword"), freeipa::Json("UserPass-456"));
}

}  // namespace
}  // namespace brackenfold::e2e
