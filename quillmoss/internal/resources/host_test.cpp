// The host resource's operations against the simulator.
#include <gtest/gtest.h>

#include "freeipa/client.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/tests/resource_driver.h"

namespace quillmoss {
namespace {

using testkit::Attrs;
using testkit::B;
using testkit::Opt;
using testkit::S;
using testkit::Texts;

// The host under test: Plan fills in this name unless a test gives another.
constexpr const char* kWeb1 = "web1.example.test";
// A second host, used as a manager. It exists on the simulator only in tests that call
// AddOtherHost.
constexpr const char* kWeb2 = "web2.example.test";

// Drives the resource as Terraform would: a configuration goes through the plan rules, the planned
// value through Create or Update, and the resulting state serves as the prior of the next step.
// The tests then look at the commands the simulator received, the diagnostics and the state.
class HostTest : public testkit::SimTest {
 protected:
  HostTest() : host(NewHost(provider())) {}

  // What the framework would plan for `config` over `prior`, after the
  // resource's own plan rules.
  tf::Value Plan(Attrs config, const tf::Value& prior) {
    // Emplace fills in only what the test left out. "force" lets FreeIPA add a host that has no
    // DNS record.
    config.emplace("fqdn", S(kWeb1));
    config.emplace("force", B(true));
    Attrs proposed = config;
    proposed["randompassword"] = tf::Value::Unknown(tf::Type::String());
    if (!proposed.count("managedby_hosts")) {
      proposed["managedby_hosts"] = tf::Value::Unknown(tf::Type::Set(tf::Type::String()));
    }
    auto out = host.ModifyPlan(host.Object(config), host.Object(proposed), prior);
    // Only errors fail the helper. Warnings are allowed, since some tests drop a password on
    // purpose.
    EXPECT_FALSE(out.diags.has_error()) << ::testing::PrintToString(out.Lines());
    return out.state;
  }
  testkit::Outcome Created(const Attrs& config) {
    // The null prior makes the plan a create. The returned outcome's state is what later steps of
    // a test build on.
    auto out = host.Create(Plan(config, host.Null()));
    EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
    return out;
  }
  static void AddOtherHost(const std::string& fqdn) {
    // Goes through the client and not the resource, so the command lands in the log as well; tests
    // that compare whole command lists clear the log after it.
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt{.Force = true};
    ASSERT_TRUE(client().HostAdd(&args, &opt).ok());
  }

  testkit::ResourceDriver host;
};

TEST_F(HostTest, CreateSendsConfiguredValuesAndNeedsNoManagedByCommandForItself) {
  auto out = Created({{"description", S("web")}, {"random", B(false)}});
  // FreeIPA makes a new host its own manager, so the planned set {web1} already holds after the
  // add and neither managed-by command is needed.
  EXPECT_EQ(testkit::SimTest::Methods(), (std::vector<std::string>{"host_show", "host_add"}));
  auto sent = Sent("host_add").at(0);
  EXPECT_EQ(Opt(sent, "description"), "\"web\"");
  // A configured false is sent as such, whereas the password, which is not configured, is left out
  // of the request.
  EXPECT_EQ(Opt(sent, "random"), "false");
  EXPECT_EQ(Opt(sent, "force"), "true");
  EXPECT_EQ(Opt(sent, "all"), "true");
  EXPECT_EQ(Opt(sent, "userpassword"), "<absent>");
  EXPECT_EQ(out.Text("randompassword"), "<null>");
  EXPECT_EQ(out.Text("managedby_hosts"), "[\"web1.example.test\"]");
}

TEST_F(HostTest, CreateKeepsTheGeneratedPasswordAndNeverLogsIt) {
  auto out = Created({{"random", B(true)}});
  const std::string password = out.Text("randompassword");
  // Without these two checks the search below could pass by looking for a placeholder instead of a
  // password.
  ASSERT_NE(password, "<null>");
  ASSERT_NE(password, "<unknown>");
  // The text form has a quote at each end: for "abc" in quotes the size is 5, and substr(1, 3)
  // leaves abc.
  EXPECT_EQ(host.Log().find(password.substr(1, password.size() - 2)), std::string::npos) << host.Log();
  // The call itself was logged, so the missing password is not just the result of an empty log.
  EXPECT_NE(host.Log().find("Calling HostAdd"), std::string::npos);
  EXPECT_NE(host.Log().find("Called HostAdd"), std::string::npos);
}

TEST_F(HostTest, UserPasswordIsMaskedInTrace) {
  // Here the password comes from the configuration and travels in the request; in the test above
  // it comes back in the answer.
  Created({{"userpassword", S("Enrol-Me-42")}});
  EXPECT_EQ(host.Log().find("Enrol-Me-42"), std::string::npos) << host.Log();
}

TEST_F(HostTest, CreateReconcilesManagedByHosts) {
  AddOtherHost(kWeb2);
  // Drops the host_add of the second host, which would otherwise stand first in the list compared
  // below.
  ClearLog();
  auto out = Created({{"managedby_hosts", Texts({kWeb2})}});
  // The add leaves web1 as manager and the plan wants web2, so web1 is removed first and web2
  // added after. Both are full names, so no further host_show is needed to compare them.
  EXPECT_EQ(Methods(),
            (std::vector<std::string>{"host_show", "host_add", "host_remove_managedby", "host_add_managedby"}));
  EXPECT_EQ(Opt(Sent("host_add_managedby").at(0), "host"), "[\"web2.example.test\"]");
  EXPECT_EQ(Opt(Sent("host_remove_managedby").at(0), "host"), "[\"web1.example.test\"]");

  // Asks the server again, so the planned set is shown to be what was stored and not just copied
  // into the state.
  auto read = host.Read(out.state);
  EXPECT_EQ(read.Text("managedby_hosts"), "[\"web2.example.test\"]");
}

// The host exists once the add succeeded: a managed-by failure after it
// still records the host with its generated password, and reports.
TEST_F(HostTest, ManagedByFailureAfterCreateKeepsTheHostAndItsPassword) {
  // Makes only the second managed-by command fail; the host_add and the removal before it succeed.
  sim().Post("/_sim/fault", R"({"kind": "rpc_status", "status": 500, "method": "host_add_managedby"})");
  auto out = host.Create(Plan({{"random", B(true)}, {"managedby_hosts", Texts({kWeb2})}}, host.Null()));
  ASSERT_EQ(out.diags.size(), 1u);
  EXPECT_EQ(out.diags[0].summary, "Failed to add host managed by hosts");
  EXPECT_EQ(out.diags[0].detail, "Reason: unexpected http status code: 500");
  EXPECT_EQ(out.Text("fqdn"), "\"web1.example.test\"");
  // FreeIPA does not show a generated password again, so a state without it would lose it for
  // good.
  EXPECT_NE(out.Text("randompassword"), "<null>");
  EXPECT_NE(out.Text("randompassword"), "<unknown>");
  // The remove went first.
  EXPECT_EQ(Sent("host_remove_managedby").size(), 1u);
}

TEST_F(HostTest, UpdateKeepsTheNewPasswordWhenManagedByFails) {
  auto created = Created({{"random", B(false)}});
  sim().Post("/_sim/fault", R"({"kind": "rpc_status", "status": 500, "method": "host_add_managedby"})");
  // Two changes in one update: the modify that turns "random" on has already given the host a new
  // password when adding web2 fails. The state must hold that password despite the error.
  auto out = host.Update(Plan({{"random", B(true)}, {"managedby_hosts", Texts({kWeb1, kWeb2})}}, created.state),
                         created.state);
  ASSERT_EQ(out.diags.size(), 1u);
  EXPECT_EQ(out.diags[0].summary, "Failed to add host managed by hosts");
  EXPECT_NE(out.Text("randompassword"), "<null>");
  EXPECT_NE(out.Text("randompassword"), "<unknown>");
}

// FreeIPA answers a refused name with success and a "failed" report.
TEST_F(HostTest, RefusedManagedByNamesFailTheCall) {
  AddOtherHost(kWeb2);
  auto created = Created({});
  struct Case {
    const char* name;
    std::vector<std::string> desired;
    const char* summary;  // "" for success
    const char* detail;
  };
  // Both cases start from the created state, whose only manager is web1, so just the second name
  // of each list is sent. The refused one comes before the accepted one and leaves the managers as
  // they were.
  const Case cases[] = {
      {"unknown host added", {kWeb1, "ghost.example.test"}, "Failed to add host managed by hosts",
       "Reason: FreeIPA refused ghost.example.test: no such entry"},
      {"known host added", {kWeb1, kWeb2}, "", ""},
  };
  for (const auto& c : cases) {
    auto out = host.Update(Plan({{"managedby_hosts", Texts(c.desired)}}, created.state), created.state);
    // An empty summary marks a case that must succeed without any diagnostic.
    if (*c.summary == '\0') {
      EXPECT_TRUE(out.diags.empty()) << c.name << ::testing::PrintToString(out.Lines());
      continue;
    }
    ASSERT_EQ(out.diags.size(), 1u) << c.name;
    EXPECT_EQ(out.diags[0].summary, c.summary) << c.name;
    EXPECT_EQ(out.diags[0].detail, c.detail) << c.name;
  }
}

// A short manager name is compared through the host FreeIPA finds for it;
// a lookup that gets no answer fails the update before anything is sent.
TEST_F(HostTest, ShortManagerNamesAreLookedUp) {
  AddOtherHost(kWeb2);
  auto created = Created({});
  ClearLog();
  auto both = Plan({{"managedby_hosts", Texts({kWeb1, "web2"})}}, created.state);
  // Fails the lookup of "web2", the one name here that has to be looked up. The fault is used up
  // by one request, as the same update goes through further down.
  sim().Post("/_sim/fault", R"({"kind": "rpc_status", "status": 503, "method": "host_show"})");
  auto out = host.Update(both, created.state);
  ASSERT_EQ(out.diags.size(), 1u);
  EXPECT_EQ(out.diags[0].summary, "Failed to look up host managed by hosts");
  EXPECT_EQ(out.diags[0].detail, "Reason: looking up host web2: unexpected http status code: 503");
  // The failed lookup is the only request: with no known host behind the name, neither a removal
  // nor an add can be worked out.
  EXPECT_EQ(Methods(), std::vector<std::string>{"host_show"});

  ClearLog();
  auto added = host.Update(both, created.state);
  EXPECT_TRUE(added.diags.empty()) << ::testing::PrintToString(added.Lines());
  // One lookup finds web2.example.test, which is not yet a manager, and one add follows. Nothing
  // has to be removed.
  EXPECT_EQ(Methods(), (std::vector<std::string>{"host_show", "host_add_managedby"}));
  auto read = host.Read(added.state);
  // The server holds web2.example.test, but the state keeps the spelling it knows. Otherwise the
  // next plan would show a change where there is none.
  EXPECT_EQ(read.Text("managedby_hosts"), "[\"web1.example.test\",\"web2\"]");
  // Another spelling of the same host sends nothing.
  ClearLog();
  auto respelt = host.Update(Plan({{"managedby_hosts", Texts({kWeb1, kWeb2})}}, read.state), read.state);
  EXPECT_TRUE(respelt.diags.empty());
  // The lookup shows that "web2" and web2.example.test are one host, so the sets are equal and no
  // managed-by command follows.
  EXPECT_EQ(Methods(), std::vector<std::string>{"host_show"});
}

// State and server disagree (a change outside Terraform): a name already
// managing, or already not, is where the plan wants it.
TEST_F(HostTest, ManagedByAlreadyInPlaceIsNoRefusal) {
  AddOtherHost(kWeb2);
  Created({});
  // Built by hand rather than taken from an outcome, so that a prior state can be passed that no
  // longer matches the server.
  auto only_self = host.Object({{"fqdn", S(kWeb1)}, {"managedby_hosts", Texts({kWeb1})}});
  auto both = host.Object({{"fqdn", S(kWeb1)}, {"managedby_hosts", Texts({kWeb1, kWeb2})}});
  ASSERT_TRUE(host.Update(both, only_self).diags.empty());

  // The prior still lacks web2, which the server already has as manager. The add is sent again,
  // and the "already a member" answer counts as done.
  auto added_again = host.Update(both, only_self);
  EXPECT_TRUE(added_again.diags.empty()) << ::testing::PrintToString(added_again.Lines());
  ASSERT_TRUE(host.Update(only_self, both).diags.empty());
  // The same the other way round: web2 is removed a second time, and "not a member" is accepted
  // because this is a removal.
  auto removed_again = host.Update(only_self, both);
  EXPECT_TRUE(removed_again.diags.empty()) << ::testing::PrintToString(removed_again.Lines());
  // Both removals reached the server, so the second passed because its answer was accepted and not
  // because it was skipped.
  EXPECT_EQ(Sent("host_remove_managedby").size(), 2u);
}

TEST_F(HostTest, FailureTexts) {
  Created({});
  auto again = host.Create(Plan({}, host.Null()));
  ASSERT_EQ(again.diags.size(), 1u);
  EXPECT_EQ(again.diags[0].summary, "Failed to create host");
  EXPECT_EQ(again.diags[0].detail, "Reason: DuplicateEntry (4002): host with name \"web1.example.test\" already exists");
  // No state is recorded for the failed create; otherwise Terraform would take the existing host
  // for its own and could later delete it.
  EXPECT_TRUE(again.state.is_null());

  const auto state = host.Object({{"fqdn", S(kWeb1)}});
  struct Case {
    const char* method;
    // A function, so that the operation runs only after the loop has set the fault for its
    // command.
    std::function<testkit::Outcome()> run;
    const char* summary;
  };
  // The update changes "description" because an update without a changed attribute would send no
  // host_mod, and the fault would never be met.
  const Case cases[] = {
      {"host_show", [&] { return host.Read(state); }, "Failed to read host"},
      {"host_mod", [&] { return host.Update(host.Object({{"fqdn", S(kWeb1)}, {"description", S("x")}}), state); },
       "Failed to update host"},
      {"host_del", [&] { return host.Delete(state); }, "Failed to delete host"},
  };
  for (const auto& c : cases) {
    sim().Post("/_sim/fault", std::string(R"({"kind": "rpc_status", "status": 503, "method": ")") + c.method + "\"}");
    auto out = c.run();
    ASSERT_EQ(out.diags.size(), 1u) << c.method;
    EXPECT_EQ(out.diags[0].summary, c.summary);
    EXPECT_EQ(out.diags[0].detail, "Reason: unexpected http status code: 503");
    // A failed call says nothing about whether the host is gone, so Terraform has to keep tracking
    // it.
    EXPECT_EQ(out.Text("fqdn"), "\"web1.example.test\"") << c.method << ": the state stays";
  }
}

TEST_F(HostTest, ReadRefreshesDescriptionAndManagedByOnly) {
  auto created = Created({{"description", S("web")}, {"userpassword", S("pw")}});
  // Changes the host behind the resource's back, as an administrator would.
  freeipa::HostModArgs args{.Fqdn = kWeb1};
  freeipa::HostModOptionalArgs opt{.Description = "changed"};
  ASSERT_TRUE(client().HostMod(&args, &opt).ok());

  auto read = host.Read(created.state);
  EXPECT_TRUE(read.diags.empty());
  EXPECT_EQ(read.Text("description"), "\"changed\"");
  EXPECT_EQ(read.Text("managedby_hosts"), "[\"web1.example.test\"]");
  // FreeIPA does not return the password and "force" only matters for the add, so both keep the
  // value of the state.
  EXPECT_EQ(read.Text("userpassword"), "\"pw\"");
  EXPECT_EQ(read.Text("force"), "true");
  // One the configuration leaves out stays null, whatever the server holds.
  EXPECT_EQ(host.Read(host.Object({{"fqdn", S(kWeb1)}})).Text("description"), "<null>");
}

TEST_F(HostTest, GoneHostLeavesStateQuietly) {
  // The host is in the state but was never created on the simulator.
  const auto state = host.Object({{"fqdn", S(kWeb1)}});
  auto read = host.Read(state);
  // A null state tells Terraform that the host is gone, so the next plan creates it again.
  EXPECT_TRUE(read.state.is_null());
  EXPECT_TRUE(read.diags.empty());
  // The host is already absent, which is what a delete wants, so the server's "not found" is no
  // failure.
  auto del = host.Delete(state);
  EXPECT_TRUE(del.diags.empty());
  EXPECT_EQ(Opt(Sent("host_del").at(0), "fqdn"), "[\"web1.example.test\"]");
}

TEST_F(HostTest, UpdateOfManagedByHostsAloneSendsNoModify) {
  AddOtherHost(kWeb2);
  auto created = Created({});
  ClearLog();
  auto plan = Plan({{"managedby_hosts", Texts({kWeb2})}}, created.state);
  auto out = host.Update(plan, created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  // No host_mod goes out, as no attribute of the host itself changed. FreeIPA answers a modify
  // that changes nothing with an error.
  EXPECT_EQ(Methods(), (std::vector<std::string>{"host_remove_managedby", "host_add_managedby"}));
  EXPECT_NE(host.Log().find("Updated host has no effective difference"), std::string::npos);
  EXPECT_EQ(out.Text("managedby_hosts"), "[\"web2.example.test\"]");
}

TEST_F(HostTest, UpdateTurningRandomOnStoresTheNewPassword) {
  auto created = Created({{"random", B(false)}});
  ClearLog();
  auto out = host.Update(Plan({{"random", B(true)}}, created.state), created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  EXPECT_EQ(Opt(Sent("host_mod").at(0), "random"), "true");
  EXPECT_NE(out.Text("randompassword"), "<null>");
  EXPECT_NE(out.Text("randompassword"), "<unknown>");

  // Later plans repeat it; a change elsewhere does not ask for a new one.
  auto later = Plan({{"random", B(true)}, {"description", S("d")}}, out.state);
  // "random" is true both before and after, so the plan copies the stored password instead of
  // leaving it unknown.
  EXPECT_EQ(testkit::Text(later, "randompassword"), out.Text("randompassword"));
  auto again = host.Update(later, out.state);
  // The log was not cleared in between, so index 0 is the modify that turned "random" on and index
  // 1 this one. Sending "random" again would make FreeIPA generate another password and void the
  // stored one.
  EXPECT_EQ(Opt(Sent("host_mod").at(1), "random"), "<absent>");
  EXPECT_EQ(again.Text("randompassword"), out.Text("randompassword"));
}

TEST_F(HostTest, UpdateDroppingDescriptionClearsItOnTheServer) {
  auto created = Created({{"description", S("web")}});
  ClearLog();
  auto out = host.Update(Plan({}, created.state), created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  auto sent = Sent("host_mod");
  ASSERT_EQ(sent.size(), 1u);
  // Leaving the option out would keep "web" on the server; the empty text is what clears it.
  EXPECT_EQ(Opt(sent[0], "description"), "\"\"");
  // The state follows the configuration, where the attribute is absent, and not the empty text
  // that was sent.
  EXPECT_EQ(out.Text("description"), "<null>");
  EXPECT_EQ(host.Read(out.state).Text("description"), "<null>");
}

TEST_F(HostTest, UpdateSendsAChangedUserPasswordButNeverForce) {
  auto created = Created({{"userpassword", S("one")}});
  ClearLog();
  // Changes "force" from true to false along with the password, to show that only the password
  // reaches the modify.
  auto out = host.Update(Plan({{"userpassword", S("two")}, {"force", B(false)}}, created.state), created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  auto sent = Sent("host_mod").at(0);
  EXPECT_EQ(Opt(sent, "userpassword"), "\"two\"");
  EXPECT_EQ(Opt(sent, "force"), "<absent>");

  // Emptied, as taken out, it is no longer managed: nothing is sent.
  ClearLog();
  // Plan also puts "force" back to true here, and still no modify is sent. The plan rules warn
  // that the password stays in FreeIPA, which Plan lets through.
  auto emptied = host.Update(Plan({{"userpassword", S("")}}, out.state), out.state);
  EXPECT_TRUE(emptied.diags.empty()) << ::testing::PrintToString(emptied.Lines());
  EXPECT_TRUE(Sent("host_mod").empty());
}

TEST_F(HostTest, ImportNamesTheHostAndWarns) {
  // An import knows only the name it is given, so every other attribute starts as null.
  auto out = host.Import(kWeb1);
  EXPECT_EQ(out.Text("fqdn"), "\"web1.example.test\"");
  // FreeIPA shows no password: whether "random" made it no import can know.
  for (const char* other : {"description", "random", "userpassword", "randompassword", "managedby_hosts", "force"}) {
    EXPECT_EQ(out.Text(other), "<null>") << other;
  }
  EXPECT_EQ(out.Lines(),
            std::vector<std::string>{
                "Resource import considerations: The enrollment password from the host in FreeIPA cannot be "
                "imported. The first apply after the import sends a configured “random” or “userpassword”, which "
                "gives the host a new enrollment password; to keep the one it has, leave both out of the "
                "configuration."});
  // The lost password is worth a warning, but it must not stop the import.
  EXPECT_FALSE(out.diags.has_error());
}

TEST_F(HostTest, UpgradeFromVersionZero) {
  struct Case {
    const char* name;
    // The attributes of a version 0 state; one left out is null there.
    Attrs old;
  };
  const Case cases[] = {
      {"generated password", {{"id", S(kWeb1)}, {"fqdn", S(kWeb1)}, {"random", B(true)}, {"randompassword", S("g")}}},
      {"user password and description",
       {{"id", S(kWeb1)}, {"fqdn", S(kWeb1)}, {"userpassword", S("pw")}, {"description", S("d")}, {"force", B(true)}}},
      {"bare", {{"fqdn", S(kWeb1)}}},
  };
  for (const auto& c : cases) {
    // 0 is the schema version the old state was written under, and it selects the upgrade from
    // HostModelV0.
    auto out = host.Upgrade(0, c.old);
    EXPECT_TRUE(out.diags.empty()) << c.name;
    for (const char* kept : {"fqdn", "description", "random", "userpassword", "randompassword", "force"}) {
      auto it = c.old.find(kept);
      // The expected value comes from the old state itself: what was set keeps its text form, and
      // what was missing has to be null rather than some default.
      EXPECT_EQ(out.Text(kept), it == c.old.end() ? "<null>" : it->second.to_string()) << c.name << " " << kept;
    }
    // Version 0 had no such attribute, so the upgrade has no value to give it.
    EXPECT_EQ(out.Text("managedby_hosts"), "<null>") << c.name;
    // <absent> is not <null>: the current schema has no "id" at all, so the old value has to be
    // dropped.
    EXPECT_EQ(out.Text("id"), "<absent>") << c.name;
  }
}

}  // namespace
}  // namespace quillmoss
