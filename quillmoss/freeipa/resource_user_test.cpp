/*
 * Runs the `freeipa_user` resource through a LegacyDriver against a simulated server and checks
 * diagnostics, resulting state, captured log lines and the commands that arrived. Data passes from
 * Step to Step: the state one Apply, Import or Read returns is handed to the next call as its
 * prior state. Where the server's own view matters, a test opens a separate administrator session
 * instead of trusting the driver. The command log accumulates within a test, so a test clears it
 * before it checks the commands of a later operation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmoss/tests/legacy_driver.h"

namespace quillmoss::legacyipa::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Attrs = std::map<std::string, tf::Value>;

const char kUser[] = "freeipa_user";

// The smallest configuration used here, plus `extra`. A key in `extra` replaces the base value,
// otherwise it is added: JDoe({{"city", S("Oslo")}}) holds four attributes.
Attrs JDoe(Attrs extra = {}) {
  Attrs a = {{"name", S("jdoe")}, {"first_name", S("John")}, {"last_name", S("Doe")}};
  for (auto& [k, v] : extra) a[k] = v;
  return a;
}

// Joins the summaries, one per line, so a failed assertion prints them and HasSubstr can search
// them all at once. No diagnostics give an empty string.
std::string Summaries(const tf::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += d.summary + "\n";
  return out;
}

// Hands each test a driver that is already configured. Tests about the configuration itself use
// UserWithoutSessionTest and build their own drivers.
class UserTest : public SimTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function only. The wrapper ends this one
    // as well, before the driver is configured.
    ASSERT_NO_FATAL_FAILURE(SimTest::SetUp());
    ASSERT_FALSE(driver_.Configure(Block()).has_error());
  }

  // A null prior state of the resource's type is what makes the apply a create.
  Step Create(const Attrs& config) { return driver_.Apply(kUser, tf::Value::Null(driver_.TypeOf(kUser)), config); }

  // The user as the server holds it, read in a session of its own.
  std::optional<freeipa::User> OnServer(const std::string& uid) {
    freeipa::Transport::Options options;
    // With verification on, a login to the simulator fails, as the case with an empty
    // FREEIPA_INSECURE shows below.
    options.insecure_skip_verify = true;
    auto admin = freeipa::Connect(sim_->addr(), freeipa::Transport::Create(options), "admin", "Secret123");
    // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns one. The next line does the early return by hand.
    EXPECT_TRUE(admin.ok());
    if (!admin.ok()) return std::nullopt;
    freeipa::UserShowArgs args;
    freeipa::UserShowOptionalArgs opt{.UID = uid, .All = true};
    auto shown = (*admin)->UserShow(&args, &opt);
    // Whatever error user_show gives becomes nullopt, so a caller that goes on to read the user
    // has to check for a value first.
    if (!shown.ok()) return std::nullopt;
    return shown->Result;
  }

  LegacyDriver driver_;
};

TEST_F(UserTest, CreateSendsWhatIsSetAndKeepsThePlan) {
  // Mixes real values with the two that are easily confused with "not set": a false, which must go
  // out, and an empty text, which must not.
  Step created = Create(JDoe({{"email_address", L({"j@example.test", "john@example.test"})},
                              {"uid_number", N(5000)},
                              {"account_disabled", B(false)},
                              {"initials", S("")},
                              {"krb_principal_expiration", S("2030-01-01T00:00:00Z")},
                              {"userpassword", S("Pa55word!")}}));
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  EXPECT_EQ(created.state.attribute("id")->as_string(), "jdoe");
  EXPECT_EQ(*created.state.attribute("uid_number"), N(5000));

  const freeipa::Json add = LastOptions("user_add");
  const auto& o = add.as_object();
  EXPECT_EQ(o.at("givenname"), freeipa::Json("John"));
  EXPECT_EQ(o.at("uid"), freeipa::Json("jdoe"));
  EXPECT_EQ(o.at("mail").as_array().size(), 2u);
  EXPECT_EQ(o.at("nsaccountlock"), freeipa::Json(false));  // a configured false is sent
  EXPECT_EQ(o.at("krbprincipalexpiration"), freeipa::Json("2030-01-01T00:00:00Z"));
  EXPECT_FALSE(o.contains("initials"));  // a planned "" is not set on create
  // Never configured, so it must be absent rather than sent as a zero.
  EXPECT_FALSE(o.contains("gidnumber"));
  // The exact order, with a read after the add. No user_mod follows, because the password comes
  // without a krb_password_expiration; with one, a second command is needed (see
  // PasswordExpirationOutlastsTheNewPassword).
  EXPECT_THAT(Methods(), ElementsAre("user_show", "user_add", "user_show"));

  // The password did travel in user_add, so this shows that it is kept out of the captured log.
  for (const std::string& line : driver_.Lines()) EXPECT_THAT(line, Not(HasSubstr("Pa55word!")));
  EXPECT_THAT(driver_.Lines(), Contains("[DEBUG] Creating freeipa user"));
  EXPECT_THAT(driver_.Lines(), Contains("[DEBUG] Read freeipa user jdoe"));
}

TEST_F(UserTest, UpdateSendsChangesAndClearsWhatFreeIPALetsGo) {
  // The common starting point of all cases. It sets every attribute that a later case empties or
  // removes, since only a value that was there before can show up as cleared.
  const Attrs initial = JDoe({{"full_name", S("John Doe")},
                              {"home_directory", S("/home/jd")},
                              {"login_shell", S("/bin/zsh")},
                              {"street_address", S("1 Main St")},
                              {"email_address", L({"j@example.test"})},
                              {"uid_number", N(5000)},
                              {"krb_principal_expiration", S("2030-01-01T00:00:00Z")},
                              {"krb_password_expiration", S("2031-01-01T00:00:00Z")},
                              {"userpassword", S("Pw-Tf-1")},
                              {"random_password", B(true)}});
  // One update from `initial` to `config`. `sent` is compared as a whole, so an option too many
  // fails the case just as a missing one does.
  struct Case {
    const char* what;
    Attrs config;
    // Keyword options of the user_mod; null: no user_mod at all.
    std::map<std::string, freeipa::Json> sent;
  };
  Attrs changed_name = initial;
  changed_name["display_name"] = S("Johnny");
  changed_name["account_disabled"] = B(true);
  // Emptying these three is not passed on: the case expects no user_mod, although the
  // configuration differs from the state.
  Attrs required_emptied = initial;
  required_emptied["full_name"] = S("");
  required_emptied["home_directory"] = S("");
  required_emptied["uid_number"] = N(0);
  // Four attributes are erased and one is set to "". Both spellings have to end in the same
  // clearing.
  Attrs removed = initial;
  removed.erase("login_shell");
  removed.erase("street_address");
  removed.erase("email_address");
  removed.erase("krb_principal_expiration");
  removed["krb_password_expiration"] = S("");
  // A password cannot be unset by an update, so dropping it, or turning random_password from true
  // to false, must cause no command.
  Attrs secrets_out = initial;
  secrets_out.erase("userpassword");
  secrets_out["random_password"] = B(false);
  // The order counts at the end: the checks after the loop read the server as the last case left
  // it. Add new cases before that one.
  const std::vector<Case> cases = {
      {"nothing changed", initial, {}},
      {"changed values", changed_name,
       {{"uid", freeipa::Json("jdoe")}, {"displayname", freeipa::Json("Johnny")}, {"nsaccountlock", freeipa::Json(true)}}},
      {"values FreeIPA requires or cannot take away are kept", required_emptied, {}},
      // No longer managed: the user keeps its password.
      {"a password taken out and a random one no longer asked for", secrets_out, {}},
      // An expiration is a time, which cannot go out empty: setattr clears it.
      {"removed or emptied values are cleared", removed,
       {{"uid", freeipa::Json("jdoe")},
        {"loginshell", freeipa::Json("")},
        {"street", freeipa::Json("")},
        {"mail", freeipa::Json(freeipa::Json::Array{})},
        {"setattr", freeipa::Json(freeipa::Json::Array{freeipa::Json("krbprincipalexpiration="),
                                                       freeipa::Json("krbpasswordexpiration=")})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the jdoe of the previous case, so that the create below does not meet an existing
    // user.
    sim_->Post("/_sim/reset");
    Step created = Create(initial);
    ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
    // Drops the create's commands; Methods() then shows the update alone.
    ClearLog();

    Step updated = driver_.Apply(kUser, created.state, c.config);
    ASSERT_FALSE(updated.diags.has_error()) << Summaries(updated.diags);
    const freeipa::Json mod = LastOptions("user_mod");
    // Nothing to send still means one user_show, the read that ends the apply.
    if (c.sent.empty()) {
      EXPECT_THAT(Methods(), ElementsAre("user_show"));
      continue;
    }
    // Stops here if no user_mod was logged, before the options are read as an object.
    ASSERT_FALSE(mod.is_null());
    std::map<std::string, freeipa::Json> sent;
    for (const auto& [k, v] : mod.as_object()) {
      // `version` goes along with the options but comes from no attribute, so the cases do not
      // list it.
      if (k != "version") sent[k] = v;
    }
    EXPECT_EQ(sent, c.sent);
  }
  // The last case reached the server: the cleared values are gone there.
  auto user = OnServer("jdoe");
  ASSERT_TRUE(user.has_value());
  EXPECT_FALSE(user->Loginshell.has_value());
  EXPECT_FALSE(user->Street.has_value());
  // full_name was not among the removed attributes: the modify must leave its neighbours alone.
  EXPECT_EQ(user->Cn, "John Doe");
  EXPECT_FALSE(user->Krbprincipalexpiration.has_value());
  EXPECT_FALSE(user->Krbpasswordexpiration.has_value());
}

TEST_F(UserTest, EmptyModlistIsNoFailure) {
  Step created = Create(JDoe({{"initials", S("JD")}}));
  ASSERT_FALSE(created.diags.has_error());
  // The state says "AB" while the server already holds what the
  // configuration asks for.
  tf::Value stale = created.state.with_attribute("initials", S("AB"));
  Step updated = driver_.Apply(kUser, stale, JDoe({{"initials", S("JD")}}));
  // Not even a warning may remain: the refusal means the wanted value is already in place. It
  // shows up only as a debug line.
  EXPECT_TRUE(updated.diags.empty()) << Summaries(updated.diags);
  EXPECT_THAT(driver_.Lines(), Contains("[DEBUG] EmptyModlist (4202): no modifications to be performed"));
  EXPECT_EQ(updated.state.attribute("initials")->as_string(), "JD");
}

// FreeIPA expires a password an administrator sets, over any expiration the
// same request sent: a configured expiration follows in a modify of its own.
// When that modify fails, or its answer is lost, the apply fails and the
// prior state stays, so the next apply sends both again.
TEST_F(UserTest, PasswordExpirationOutlastsTheNewPassword) {
  const std::string kExpiration = "2030-01-01T00:00:00Z";
  // The expiration as the server holds it, as text to compare with the configured one. A missing
  // user, a missing expiration and a time that cannot be formatted all give "".
  auto expiration = [&] {
    auto user = OnServer("jdoe");
    if (!user || !user->Krbpasswordexpiration) return std::string();
    auto text = user->Krbpasswordexpiration->FormatRFC3339();
    return text.ok() ? *text : std::string();
  };
  // Only the password varies, so an apply from `created.state` has a new password while the
  // configured expiration stays the same.
  auto config = [&](const char* password) {
    return JDoe({{"userpassword", S(password)}, {"krb_password_expiration", S(kExpiration)}});
  };
  Step created = Create(config("Pa55word-1"));
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  // The user_add carries the password, which makes the server date the expiration itself; the
  // user_mod after it puts the configured one back.
  EXPECT_THAT(Methods(), ElementsAre("user_show", "user_add", "user_mod", "user_show"));
  EXPECT_EQ(expiration(), kExpiration);

  // The second modify refused, or run with its answer lost.
  const struct {
    // `skip` 1 lets the first user_mod, the one with the password, pass and hits the second, which
    // sets the expiration. `ran` tells whether the server carried out that second one.
    const char* fault;
    bool ran;
  } cases[] = {{R"({"kind": "rpc_body", "method": "user_mod", "skip": 1, "body": "{\"result\": null, )"
                R"(\"error\": {\"code\": 903, \"name\": \"InternalError\", \"message\": \"an )"
                R"(internal error has occurred\", \"data\": {}}}"})",
                false},
               {R"({"kind": "reset", "method": "user_mod", "skip": 1})", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    sim_->Fault(c.fault);
    // Both rounds start from `created.state`, which still has the first password, because a failed
    // apply must not move the state on.
    Step failed = driver_.Apply(kUser, created.state, config("Pa55word-2"));
    EXPECT_THAT(Summaries(failed.diags), HasSubstr("Error update freeipa user: setting the password expiration"));
    // With the refused modify the server keeps its own date. With the lost answer the configured
    // date is already there, yet the apply has to fail all the same, since the driver cannot know.
    EXPECT_EQ(expiration() == kExpiration, c.ran);

    // The same prior state and configuration again, now without a fault: password and expiration
    // are both sent, and the expiration must win.
    Step again = driver_.Apply(kUser, created.state, config("Pa55word-2"));
    ASSERT_FALSE(again.diags.has_error()) << Summaries(again.diags);
    EXPECT_EQ(expiration(), kExpiration);
  }
  // The common beginning of both passwords, so one search covers them.
  for (const std::string& line : driver_.Lines()) EXPECT_THAT(line, Not(HasSubstr("Pa55word")));
}

// A user may have several managers; the attribute holds one. Changing or
// removing it touches that one only, and a manager FreeIPA cannot find fails
// the update.
TEST_F(UserTest, ManagerChangesOnlyTheConfiguredOne) {
  // A session beside the driver's, to prepare users and managers that the driver's state knows
  // nothing of.
  freeipa::Transport::Options options;
  options.insecure_skip_verify = true;
  auto admin = freeipa::Connect(sim_->addr(), freeipa::Transport::Create(options), "admin", "Secret123");
  ASSERT_TRUE(admin.ok());
  // A manager has to be an existing user; the last step shows what an unknown one leads to.
  for (const char* uid : {"boss", "newboss", "other"}) {
    freeipa::UserAddArgs add{.Givenname = "B", .Sn = "B"};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE((*admin)->UserAdd(&add, &opt).ok());
  }
  Step created = Create(JDoe({{"manager", S("boss")}}));
  ASSERT_FALSE(created.diags.has_error()) << Summaries(created.diags);
  freeipa::UserAddManagerArgs add_args;
  // Added behind the driver's back. "other" appears in no state or configuration, so every later
  // step must leave it in place.
  freeipa::UserAddManagerOptionalArgs add_opt{.UID = "jdoe", .User = std::vector<std::string>{"other"}};
  ASSERT_TRUE((*admin)->UserAddManager(&add_args, &add_opt).ok());
  // The server's full list of managers, empty when there is no user or no manager.
  auto managers = [&] {
    auto user = OnServer("jdoe");
    return user && user->Manager ? (*user->Manager).ToVector() : std::vector<std::string>{};
  };

  ClearLog();
  Step changed = driver_.Apply(kUser, created.state, JDoe({{"manager", S("newboss")}}));
  ASSERT_FALSE(changed.diags.has_error()) << Summaries(changed.diags);
  // The new manager is added before the old one is removed, so a name that cannot be found fails
  // while the old one is still there. No user_mod is involved.
  EXPECT_THAT(Methods(), ElementsAre("user_add_manager", "user_remove_manager", "user_show"));
  EXPECT_THAT(managers(), ::testing::UnorderedElementsAre("newboss", "other"));

  // Without `manager` in the configuration, the one named in the prior state, "newboss", is taken
  // away.
  Step removed = driver_.Apply(kUser, changed.state, JDoe());
  ASSERT_FALSE(removed.diags.has_error()) << Summaries(removed.diags);
  EXPECT_THAT(managers(), ElementsAre("other"));

  // The prior state has no manager now, so the failing add is the only change to the list and
  // "other" must survive it.
  Step unknown = driver_.Apply(kUser, removed.state, JDoe({{"manager", S("nobody")}}));
  EXPECT_THAT(Summaries(unknown.diags), HasSubstr("adding manager nobody: nobody: no such entry"));
  EXPECT_THAT(managers(), ElementsAre("other"));
}

TEST_F(UserTest, ImportReadAndDisappearance) {
  // "g" differs from the "John Doe" that user_add would fill in for gecos. A filled-in value would
  // be left out of the state after an import, and the check below would have nothing to find.
  ASSERT_FALSE(Create(JDoe({{"gecos", S("g")}})).diags.has_error());

  Step imported = driver_.Import(kUser, "jdoe");
  ASSERT_TRUE(imported.diags.empty()) << Summaries(imported.diags);
  EXPECT_EQ(imported.state.attribute("name")->as_string(), "jdoe");
  // The read after the import takes the server's values.
  EXPECT_EQ(imported.state.attribute("gecos")->as_string(), "g");

  // Gone on the server: the read drops it without a diagnostic, and so
  // does a delete.
  freeipa::Transport::Options options;
  options.insecure_skip_verify = true;
  auto admin = freeipa::Connect(sim_->addr(), freeipa::Transport::Create(options), "admin", "Secret123");
  ASSERT_TRUE(admin.ok());
  freeipa::UserDelArgs del;
  freeipa::UserDelOptionalArgs del_opt{.UID = std::vector<std::string>{"jdoe"}};
  ASSERT_TRUE((*admin)->UserDel(&del, &del_opt).ok());

  // A null state is how a read says that the object is gone.
  Step read = driver_.Read(kUser, imported.state);
  EXPECT_TRUE(read.diags.empty()) << Summaries(read.diags);
  EXPECT_TRUE(read.state.is_null());
  EXPECT_THAT(driver_.Lines(), Contains("[DEBUG] User not found"));

  // Takes the imported state again, not the null one from the read, so that the delete really
  // meets a user that no longer exists.
  Step destroyed = driver_.Destroy(kUser, imported.state);
  EXPECT_TRUE(destroyed.diags.empty()) << Summaries(destroyed.diags);
  EXPECT_TRUE(destroyed.state.is_null());
}

TEST_F(UserTest, DeleteRemovesTheUserAndReportsOtherFailures) {
  Step created = Create(JDoe());
  ASSERT_FALSE(created.diags.has_error());
  Step destroyed = driver_.Destroy(kUser, created.state);
  EXPECT_TRUE(destroyed.diags.empty()) << Summaries(destroyed.diags);
  EXPECT_FALSE(OnServer("jdoe").has_value());
  // The login goes out as a list, even for a single user.
  EXPECT_EQ(LastOptions("user_del").as_object().at("uid"), freeipa::Json(freeipa::Json::Array{freeipa::Json("jdoe")}));

  // The administrator is protected: that refusal is a failure.
  Step admin = driver_.Import(kUser, "admin");
  ASSERT_FALSE(admin.diags.has_error());
  Step refused = driver_.Destroy(kUser, admin.state);
  // Fatal, because the next lines index the first diagnostic.
  ASSERT_EQ(refused.diags.size(), 1u);
  EXPECT_THAT(refused.diags[0].summary, HasSubstr("Error delete freeipa user: ProtectedEntryError (4309)"));
  EXPECT_EQ(refused.diags[0].detail, "");
}

// A bad timestamp has to be caught before the first command, on create and on update alike;
// otherwise a user could be left half written.
TEST_F(UserTest, ExpirationsThatDoNotParseStopBeforeAnyCommand) {
  struct Case {
    const char* what;
    Attrs config;
    // Only the beginning of the summary; the parser's own reason comes after it.
    std::string message;
  };
  // "2030-01-01" lacks the time, and "2030-13-01T00:00:00Z" has the right shape but a month 13. In
  // the second case both values are bad and one diagnostic is expected, so parsing stops at the
  // first failure.
  const std::vector<Case> cases = {
      {"a date without a time", JDoe({{"krb_principal_expiration", S("2030-01-01")}}),
       "The krb_principal_expiration timestamp could not be parsed as RFC3339: "},
      {"the principal's is parsed first",
       JDoe({{"krb_principal_expiration", S("soon")}, {"krb_password_expiration", S("later")}}),
       "The krb_principal_expiration timestamp could not be parsed as RFC3339: "},
      {"the password's", JDoe({{"krb_password_expiration", S("2030-13-01T00:00:00Z")}}),
       "The krb_password_expiration timestamp could not be parsed as RFC3339: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    Step created = Create(c.config);
    ASSERT_EQ(created.diags.size(), 1u);
    EXPECT_THAT(created.diags[0].summary, ::testing::StartsWith(c.message));
    EXPECT_GT(created.diags[0].summary.size(), c.message.size());  // the parser's reason follows
    EXPECT_TRUE(created.state.is_null());
    EXPECT_TRUE(Methods().empty());
  }

  // Now the update path, from a user that was created properly. The log is cleared because that
  // create has filled it.
  Step created = Create(JDoe());
  ASSERT_FALSE(created.diags.has_error());
  ClearLog();
  Step updated = driver_.Apply(kUser, created.state, JDoe({{"krb_password_expiration", S("tomorrow")}}));
  ASSERT_EQ(updated.diags.size(), 1u);
  EXPECT_THAT(updated.diags[0].summary,
              ::testing::StartsWith("The krb_password_expiration timestamp could not be parsed as RFC3339: "));
  EXPECT_TRUE(Methods().empty());
  EXPECT_EQ(updated.state, created.state);  // a failed update leaves the prior state
}

TEST_F(UserTest, OneLoginServesEveryOperation) {
  Step created = Create(JDoe());
  ASSERT_FALSE(created.diags.has_error());
  Step updated = driver_.Apply(kUser, created.state, JDoe({{"city", S("Oslo")}}));
  ASSERT_FALSE(updated.diags.has_error());
  ASSERT_FALSE(driver_.Read(kUser, updated.state).diags.has_error());
  ASSERT_FALSE(driver_.Destroy(kUser, updated.state).diags.has_error());

  // Counted over the whole test: create, update, read and delete share the login that the first of
  // them caused.
  EXPECT_EQ(Requests("/ipa/session/login_password").size(), 1u);
  // Counts the lines rather than looking for one, since a second client would log the same text
  // again.
  int logins = 0;
  for (const std::string& line : driver_.Lines()) {
    if (line == "[INFO] FreeIPA Client configured for host: " + sim_->addr()) ++logins;
  }
  EXPECT_EQ(logins, 1);

  // An expired session is renewed by the library, still one client.
  sim_->Post("/_sim/fault", R"({"kind": "expire_sessions"})");
  // jdoe can be created again because the destroy above removed it. The login count goes from one
  // to two, so the renewal costs a single login.
  EXPECT_FALSE(Create(JDoe()).diags.has_error());
  EXPECT_EQ(Requests("/ipa/session/login_password").size(), 2u);
}

// Fresh drivers: no configuration, or one that cannot log in.
class UserWithoutSessionTest : public SimTest {};

TEST_F(UserWithoutSessionTest, FailuresToGetAClientAreDiagnostics) {
  LegacyDriver unconfigured;
  // Built by hand from the type, as a driver without a client cannot create a user to get a state
  // from.
  const tf::Value state = Object(unconfigured.TypeOf(kUser), JDoe({{"id", S("jdoe")}}));
  Step read = unconfigured.Read(kUser, state);
  ASSERT_EQ(read.diags.size(), 1u);
  EXPECT_EQ(read.diags[0].summary, "Error creating freeipa identity client: the provider has not been configured");
  // The state must come back unchanged. A null one would say that the user is gone, when the read
  // never reached a server.
  EXPECT_EQ(read.state, state);

  LegacyDriver refused;
  auto block = Block();
  block["password"] = S("wrong");
  ASSERT_FALSE(refused.Configure(block).has_error());  // nothing is checked before the first callback
  Step created = refused.Apply(kUser, tf::Value::Null(refused.TypeOf(kUser)), JDoe());
  ASSERT_EQ(created.diags.size(), 1u);
  EXPECT_THAT(created.diags[0].summary, HasSubstr("Error creating freeipa identity client: initial login failed"));
  EXPECT_TRUE(created.state.is_null());
  // A refused login is not sent again (FreeIPA locks an account after a
  // few refusals in a row): the next callback fails at once.
  EXPECT_TRUE(refused.Read(kUser, state).diags.has_error());
  // Two callbacks have failed by now, but only the first of them sent a login.
  EXPECT_EQ(Requests("/ipa/session/login_password").size(), 1u);
}

TEST_F(UserWithoutSessionTest, ConfigurationFromTheBlockOrTheEnvironment) {
  // A complete set that works by itself. The cases change one variable each, so a failure can be
  // traced to it.
  const std::map<std::string, std::string> env = {{"FREEIPA_HOST", sim_->addr()},
                                                  {"FREEIPA_USERNAME", "admin"},
                                                  {"FREEIPA_PASSWORD", "Secret123"},
                                                  {"FREEIPA_INSECURE", "true"}};
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::map<std::string, tf::Value> block;
    std::string failure;  // empty: the create succeeds
  };
  // A copy of `env` with some values replaced. A variable set to "" stays in the map, which is how
  // the cases test an empty variable as opposed to a missing one.
  auto with = [&](std::map<std::string, std::string> changes) {
    auto e = env;
    for (auto& [k, v] : changes) e[k] = v;
    return e;
  };
  const std::vector<Case> cases = {
      {"everything from the environment", env, {}, ""},
      {"the block wins over the environment", with({{"FREEIPA_HOST", "nowhere.invalid"}}),
       {{"host", S(sim_->addr())}}, ""},
      {"an empty variable is unset: verification stays on", with({{"FREEIPA_INSECURE", ""}}), {},
       "Error creating freeipa identity client: initial login failed"},
      {"insecure from the block", with({{"FREEIPA_INSECURE", "false"}}), {{"insecure", B(true)}}, ""},
      {"no host anywhere fails at the first callback", with({{"FREEIPA_HOST", ""}}), {},
       "Error creating freeipa identity client: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_->Post("/_sim/reset");
    // A new driver for each case, because the environment is given to the constructor and a client
    // from an earlier case must not be reused.
    LegacyDriver driver(c.env);
    ASSERT_FALSE(driver.Configure(c.block).has_error());
    Step created = driver.Apply(kUser, tf::Value::Null(driver.TypeOf(kUser)), JDoe());
    if (c.failure.empty()) {
      EXPECT_TRUE(created.diags.empty()) << Summaries(created.diags);
    } else {
      ASSERT_EQ(created.diags.size(), 1u);
      EXPECT_THAT(created.diags[0].summary, ::testing::StartsWith(c.failure));
    }
  }

  // The toolkit takes only Go's words for a boolean from the environment.
  LegacyDriver odd(with({{"FREEIPA_INSECURE", "yes"}}));
  // Fails in Configure already, unlike a missing host, which waits for the first callback. EnvBool
  // in the framework provider differs: it reads such a word as false.
  tf::Diagnostics diags = odd.Configure({});
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_THAT(diags[0].summary, HasSubstr("a bool is required"));
}

}  // namespace
}  // namespace quillmoss::legacyipa::testing
