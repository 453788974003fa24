// The order of a list membership's update against the simulator: the call
// that takes access away goes first (the removal from a list that grants,
// the add to one that denies), a protected group's last member is replaced
// by adding first, and a removal whose answer was lost asks nothing back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/policy_membership_types.h"
#include "brackenfold/tests/resource_driver.h"

namespace brackenfold::hosttest {
namespace {

using Texts = std::vector<std::string>;

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A list membership of one parent: its type and list code, the parent, the
// list it changes, and the parent's add and remove commands.
struct Lists {
  std::string name;
  std::function<std::unique_ptr<fw::Resource>()> type;
  std::string code, parent, list, add, remove;
};

class MembershipOrderTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    for (const char* login : {"alice", "bob", "carol"}) {
      freeipa::UserAddArgs user{.Givenname = "A", .Sn = "L"};
      freeipa::UserAddOptionalArgs opt{.UID = login};
      ASSERT_TRUE(admin()->UserAdd(&user, &opt).ok());
    }
    for (const char* cmd : {"/bin/cat", "/bin/su"}) {
      freeipa::SudocmdAddArgs args{.Sudocmd = cmd};
      ASSERT_TRUE(admin()->SudocmdAdd(&args).ok());
    }
    // Rule "deny" denies the groups "denied" and "both", rule "allow"
    // allows "allowed" and "both"; "loose" sits on no rule.
    for (const char* cn : {"denied", "allowed", "both", "loose"}) {
      freeipa::SudocmdgroupAddArgs args{.Cn = cn};
      ASSERT_TRUE(admin()->SudocmdgroupAdd(&args).ok());
    }
    for (const char* cn : {"deny", "allow"}) {
      freeipa::SudoruleAddArgs args{.Cn = cn};
      ASSERT_TRUE(admin()->SudoruleAdd(&args).ok());
    }
    freeipa::SudoruleAddDenyCommandArgs deny{.Cn = "deny"};
    freeipa::SudoruleAddDenyCommandOptionalArgs denied{.Sudocmdgroup = Texts{"denied", "both"}};
    ASSERT_TRUE(admin()->SudoruleAddDenyCommand(&deny, &denied).ok());
    freeipa::SudoruleAddAllowCommandArgs allow{.Cn = "allow"};
    freeipa::SudoruleAddAllowCommandOptionalArgs allowed{.Sudocmdgroup = Texts{"allowed", "both"}};
    ASSERT_TRUE(admin()->SudoruleAddAllowCommand(&allow, &allowed).ok());
    freeipa::GroupAddArgs group{.Cn = "devs"};
    ASSERT_TRUE(admin()->GroupAdd(&group).ok());
  }

  static tf::Value Config(ResourceDriver& m, const Lists& row, const Texts& members) {
    return m.Object({{"id", S(row.parent + "/" + row.code + "/x")},
                     {"name", S(row.parent)},
                     {"identifier", S("x")},
                     {row.list, L(members)}});
  }
  // The methods of the requests since the log was cleared, in order.
  static Texts Methods() {
    Texts out;
    for (const auto& r : sim().Requests()) out.push_back(r.as_object().at("method").as_string());
    return out;
  }
  static std::ptrdiff_t At(const Texts& methods, const std::string& method) {
    return std::find(methods.begin(), methods.end(), method) - methods.begin();
  }
};

Lists CommandGroup(const std::string& group) {
  return {"sudo_cmdgroup_" + group,  NewSudoCmdGroupMembershipResource, "msc", group, "sudocmds",
          "sudocmdgroup_add_member", "sudocmdgroup_remove_member"};
}

// The access a change of commands gives up or gains, each way: from cat to
// su, and from cat to a command FreeIPA refuses. Where adds deny, a removal
// waits for every add; where they grant, the add waits for the removal.
TEST_F(MembershipOrderTest, TheCallThatNarrowsGoesFirst) {
  const std::vector<std::pair<Lists, bool>> rows = {
      {{"denycmd", NewSudoRuleDenyCmdMembershipResource, "msrdc", "deny", "sudocmds", "sudorule_add_deny_command",
        "sudorule_remove_deny_command"},
       true},
      {{"allowcmd", NewSudoRuleAllowCmdMembershipResource, "msrac", "allow", "sudocmds", "sudorule_add_allow_command",
        "sudorule_remove_allow_command"},
       false},
      {CommandGroup("denied"), true},
      {CommandGroup("allowed"), false},
      // No order is safe: the denial is kept.
      {CommandGroup("both"), true},
      {CommandGroup("loose"), false},
  };
  for (const auto& [row, adds_first] : rows) {
    SCOPED_TRACE(row.name);
    ResourceDriver m(row.type(), admin());
    Outcome created = m.Create(Config(m, row, {"/bin/cat"}));
    ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];

    sim().ClearLog();
    Outcome moved = m.Update(Config(m, row, {"/bin/su"}), created.state);
    ASSERT_FALSE(moved.diags.has_error()) << moved.Lines()[0];
    const Texts methods = Methods();
    ASSERT_THAT(methods, AllOf(Contains(row.add), Contains(row.remove)));
    EXPECT_EQ(At(methods, row.add) < At(methods, row.remove), adds_first) << testing::PrintToString(methods);
    EXPECT_EQ(moved.Text(row.list), R"(["/bin/su"])");

    Outcome refused = m.Update(Config(m, row, {"/bin/typo"}), moved.state);
    ASSERT_TRUE(refused.diags.has_error());
    const std::string withheld = adds_first ? "[/bin/su] not removed from " + row.parent : "";
    EXPECT_THAT(refused.Lines(), Contains(HasSubstr(adds_first ? withheld : "no such entry")));
    EXPECT_EQ(refused.Text(row.list), adds_first ? R"(["/bin/su"])" : "[]");
    Outcome read = m.Read(moved.state);
    ASSERT_FALSE(read.diags.has_error()) << read.Lines()[0];
    EXPECT_EQ(read.Text(row.list), adds_first ? R"(["/bin/su"])" : "<null>");
  }
}

// Where the rules cannot all be listed, whether a command group's commands
// grant or deny is unknown: the update fails before it sends anything.
TEST_F(MembershipOrderTest, CommandGroupWhoseRulesAreUnknownSendsNothing) {
  const Lists row = CommandGroup("denied");
  ResourceDriver m(row.type(), admin());
  Outcome created = m.Create(Config(m, row, {"/bin/cat"}));
  ASSERT_FALSE(created.diags.has_error());
  const std::string reply = R"({\"result\": {\"result\": [], \"count\": 0, \"truncated\": true, \"summary\": )"
                            R"(\"0 Sudo Rules matched\"}, \"error\": null, \"id\": 0, \"principal\": )"
                            R"(\"admin@EXAMPLE.TEST\", \"version\": \"4.12.5\"})";
  const std::vector<std::pair<std::string, std::string>> faults = {
      {R"({"kind": "rpc_status", "status": 500, "method": "sudorule_find"})", "unexpected http status code: 500"},
      {R"({"kind": "rpc_body", "method": "sudorule_find", "body": ")" + reply + R"("})", "the list was cut short"},
  };
  for (const auto& [fault, cause] : faults) {
    SCOPED_TRACE(cause);
    sim().ClearLog();
    sim().Fault(fault);
    Outcome failed = m.Update(Config(m, row, {"/bin/su"}), created.state);
    EXPECT_THAT(failed.Lines(),
                testing::ElementsAre(AllOf(HasSubstr("Error removing freeipa sudo command group membership: listing "
                                                     "the sudo rules, to tell whether the commands of denied grant"),
                                           HasSubstr(cause), HasSubstr("nothing was sent"))));
    EXPECT_THAT(Methods(), AllOf(Not(Contains(row.add)), Not(Contains(row.remove))));
  }
}

// FreeIPA keeps the last user of admins and the last host of ipaservers: a
// replacement adds first, then removes again; taking every member out is
// refused in FreeIPA's words, and the state keeps what the group holds.
TEST_F(MembershipOrderTest, ProtectedGroupsLastMemberIsReplaced) {
  for (const char* fqdn : {"h1.example.test", "h2.example.test"}) {
    freeipa::HostAddArgs host{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt{.Force = true};
    ASSERT_TRUE(admin()->HostAdd(&host, &opt).ok());
  }
  freeipa::HostgroupAddArgs servers{.Cn = "ipaservers"};
  ASSERT_TRUE(admin()->HostgroupAdd(&servers).ok());
  const std::vector<std::tuple<Lists, std::string, std::string>> rows = {
      {{"admins", NewUserGroupMembershipResource, "m", "admins", "users", "group_add_member", "group_remove_member"},
       "admin",
       "alice"},
      {{"ipaservers", NewHostGroupMembershipResource, "m", "ipaservers", "hosts", "hostgroup_add_member",
        "hostgroup_remove_member"},
       "h1.example.test",
       "h2.example.test"},
  };
  for (const auto& [row, first, second] : rows) {
    SCOPED_TRACE(row.name);
    ResourceDriver m(row.type(), admin());
    Outcome created = m.Create(Config(m, row, {first}));
    ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];

    Outcome replaced = m.Update(Config(m, row, {second}), created.state);
    EXPECT_FALSE(replaced.diags.has_error()) << testing::PrintToString(replaced.Lines());
    EXPECT_EQ(replaced.Text(row.list), "[\"" + second + "\"]");
    EXPECT_EQ(m.Read(created.state).Text(row.list), "<null>");

    Outcome emptied = m.Update(Config(m, row, {}), replaced.state);
    EXPECT_THAT(emptied.Lines(), testing::ElementsAre(HasSubstr("LastMemberError (4308): " + second +
                                                                " cannot be deleted or disabled")));
    EXPECT_EQ(emptied.Text(row.list), "[\"" + second + "\"]");
  }
}

// A removal whose answer was lost after FreeIPA ran it: the apply fails,
// but the members the configuration takes out are where it wants them, and
// the state holds what the parent holds.
TEST_F(MembershipOrderTest, LostRemovalAsksNothingBack) {
  const std::vector<std::tuple<Lists, Texts, Texts, std::string>> rows = {
      {{"user_group", NewUserGroupMembershipResource, "m", "devs", "users", "group_add_member", "group_remove_member"},
       {"alice", "bob"},
       {"bob", "carol"},
       R"(["bob"])"},
      // The removal goes second here, after the add.
      {{"denycmd", NewSudoRuleDenyCmdMembershipResource, "msrdc", "deny", "sudocmds", "sudorule_add_deny_command",
        "sudorule_remove_deny_command"},
       {"/bin/cat"},
       {"/bin/su"},
       R"(["/bin/su"])"},
  };
  for (const auto& [row, before, after, left] : rows) {
    SCOPED_TRACE(row.name);
    ResourceDriver m(row.type(), admin());
    Outcome created = m.Create(Config(m, row, before));
    ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
    sim().Fault(R"({"kind": "reset", "method": ")" + row.remove + R"("})");
    Outcome lost = m.Update(Config(m, row, after), created.state);
    EXPECT_THAT(lost.Lines(), Contains(HasSubstr("connection lost after the request was sent")));
    EXPECT_THAT(lost.Lines(), Not(Contains(HasSubstr("no longer held"))));
    EXPECT_EQ(lost.Text(row.list), left);
  }
}

}  // namespace
}  // namespace brackenfold::hosttest
