// No list is sent empty: for every type of both programs whose changes go
// out as FreeIPA's add-member and remove-member commands (the memberships,
// a user's manager, a host's managing hosts), none of those requests
// carries a list option that names no member, and none goes out naming no
// member at all, through a create, an in-place change (or the replacement
// of a single form) and a destroy. FreeIPA converts such a list to None and
// keeps its key, and callbacks that test the key fail: a protected group's
// removal, the trust checks of external members, the run-as checks.
// Judged on the simulator's request log by that rule; the rows on admins
// and ipaservers also check that the destroy took their member off.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/e2e/e2e_kit.h"
#include "testing/properties/ipa_probe.h"
#include "testing/properties/lost_reply_rows.h"
#include "testing/properties/programs.h"

namespace properties {
namespace no_empty_member_list_test {

using lost_reply::HoldsValue;
using lost_reply::Host;
using lost_reply::On;
using lost_reply::User;

struct Row {
  std::string name{};  // "<type>[_<case>]"; also the resource's local name
  std::string type{};  // the Terraform type without "freeipa_"
  std::string config{}, changed{};  // the block's body in each configuration
  std::vector<std::string> commands{};  // the member commands the type sends
  std::vector<IpaProbe> after_destroy{};
};

std::string Block(const Row& row, const std::string& body) {
  return "resource \"freeipa_" + row.type + "\" \"" + row.name + "\" {\n" + body + "}\n";
}

std::vector<std::string> AddRemove(const std::string& object, const std::string& what) {
  return {object + "_add_" + what, object + "_remove_" + what};
}

// Two list kinds: the first names a member and the second none, then the
// other way round.
Row TwoLists(const std::string& type, const std::string& parent, const std::string& first, const std::string& m1,
             const std::string& second, const std::string& m2, std::vector<std::string> commands) {
  const std::string head = "  name = \"" + parent + "\"\n  identifier = \"e\"\n";
  return {type, type, head + "  " + first + " = [\"" + m1 + "\"]\n  " + second + " = []\n",
          head + "  " + first + " = []\n  " + second + " = [\"" + m2 + "\"]\n", std::move(commands)};
}

// One list kind: a member, then none.
Row OneList(const std::string& type, const std::string& parent, const std::string& list, const std::string& m,
            std::vector<std::string> commands) {
  const std::string head = "  name = \"" + parent + "\"\n  identifier = \"e\"\n";
  return {type, type, head + "  " + list + " = [\"" + m + "\"]\n", head + "  " + list + " = []\n",
          std::move(commands)};
}

// A single-member form: one member, then another in its place.
Row Single(const std::string& type, const std::string& parent, const std::string& attribute, const std::string& m1,
           const std::string& m2, std::vector<std::string> commands) {
  const std::string head = "  name = \"" + parent + "\"\n  " + attribute + " = \"";
  return {type, type, head + m1 + "\"\n", head + m2 + "\"\n", std::move(commands)};
}

std::vector<Row> BrackenfoldRows() {
  const auto group = AddRemove("group", "member"), hostgroup = AddRemove("hostgroup", "member");
  Row users = TwoLists("user_group_membership", "team", "users", "u1", "groups", "g1", group);
  users.config += "  external_members = []\n";
  users.changed += "  external_members = []\n";
  Row admins = TwoLists("user_group_membership", "admins", "groups", "helpdesk", "users", "u1", group);
  admins.name += "_admins";
  admins.changed = admins.config;
  admins.after_destroy = {HoldsValue("group_show", "admins", "member_user", "admin"),
                          {On("group_show", "admins"), "member_group", "helpdesk", true}};
  Row ipaservers = TwoLists("host_hostgroup_membership", "ipaservers", "hostgroups", "hg2", "hosts",
                            "h1.example.test", hostgroup);
  ipaservers.name += "_ipaservers";
  ipaservers.changed = ipaservers.config;
  ipaservers.after_destroy = {HoldsValue("hostgroup_show", "ipaservers", "member_host", "h2.example.test"),
                              {On("hostgroup_show", "ipaservers"), "member_hostgroup", "hg2", true}};
  return {
      users,
      admins,
      TwoLists("host_hostgroup_membership", "web", "hosts", "h1.example.test", "hostgroups", "hg1", hostgroup),
      ipaservers,
      OneList("sudo_cmdgroup_membership", "pagers", "sudocmds", "/bin/c1", AddRemove("sudocmdgroup", "member")),
      TwoLists("sudo_rule_allowcmd_membership", "r_allow", "sudocmds", "/bin/c1", "sudocmd_groups", "cg1",
               AddRemove("sudorule", "allow_command")),
      TwoLists("sudo_rule_denycmd_membership", "r_deny", "sudocmds", "/bin/c2", "sudocmd_groups", "cg2",
               AddRemove("sudorule", "deny_command")),
      TwoLists("sudo_rule_host_membership", "r_host", "hosts", "h1.example.test", "hostgroups", "hg1",
               AddRemove("sudorule", "host")),
      TwoLists("sudo_rule_user_membership", "r_user", "users", "u1", "groups", "g1", AddRemove("sudorule", "user")),
      OneList("sudo_rule_runasuser_membership", "r_runas", "runasusers", "u1", AddRemove("sudorule", "runasuser")),
      OneList("sudo_rule_runasgroup_membership", "r_runas", "runasgroups", "g1", AddRemove("sudorule", "runasgroup")),
      TwoLists("hbac_policy_user_membership", "b_user", "users", "u1", "groups", "g1", AddRemove("hbacrule", "user")),
      TwoLists("hbac_policy_host_membership", "b_host", "hosts", "h1.example.test", "hostgroups", "hg1",
               AddRemove("hbacrule", "host")),
      TwoLists("hbac_policy_service_membership", "b_service", "services", "sshd", "servicegroups", "ftp",
               AddRemove("hbacrule", "service")),
      {"user", "user", "  name = \"mgd\"\n  first_name = \"M\"\n  last_name = \"D\"\n  manager = \"u1\"\n",
       "  name = \"mgd\"\n  first_name = \"M\"\n  last_name = \"D\"\n  manager = \"u2\"\n",
       AddRemove("user", "manager")},
  };
}

std::vector<Row> QuillmossRows() {
  return {
      Single("user_group_membership", "admins", "user", "u1", "u2", AddRemove("group", "member")),
      Single("host_hostgroup_membership", "ipaservers", "host", "h1.example.test", "h3.example.test",
             AddRemove("hostgroup", "member")),
      Single("sudo_cmdgroup_membership", "pagers", "sudocmd", "/bin/c1", "/bin/c2",
             AddRemove("sudocmdgroup", "member")),
      Single("sudo_rule_allowcmd_membership", "r_allow", "sudocmd", "/bin/c1", "/bin/c2",
             AddRemove("sudorule", "allow_command")),
      Single("sudo_rule_denycmd_membership", "r_deny", "sudocmd", "/bin/c1", "/bin/c2",
             AddRemove("sudorule", "deny_command")),
      Single("sudo_rule_host_membership", "r_host", "host", "h1.example.test", "h3.example.test",
             AddRemove("sudorule", "host")),
      Single("sudo_rule_user_membership", "r_user", "user", "u1", "u2", AddRemove("sudorule", "user")),
      Single("sudo_rule_runasuser_membership", "r_runas", "runasuser", "u1", "u2", AddRemove("sudorule", "runasuser")),
      Single("sudo_rule_runasgroup_membership", "r_runas", "runasgroup", "g1", "g2",
             AddRemove("sudorule", "runasgroup")),
      Single("hbac_policy_user_membership", "b_user", "user", "u1", "u2", AddRemove("hbacrule", "user")),
      Single("hbac_policy_host_membership", "b_host", "host", "h1.example.test", "h3.example.test",
             AddRemove("hbacrule", "host")),
      Single("hbac_policy_service_membership", "b_service", "service", "sshd", "ftp", AddRemove("hbacrule", "service")),
      {"user", "user", "  name = \"mgd\"\n  first_name = \"M\"\n  last_name = \"D\"\n  manager = \"u1\"\n",
       "  name = \"mgd\"\n  first_name = \"M\"\n  last_name = \"D\"\n  manager = \"u2\"\n",
       AddRemove("user", "manager")},
      {"host", "host", "  fqdn = \"mgd.example.test\"\n  force = true\n  managedby_hosts = []\n",
       "  fqdn = \"mgd.example.test\"\n  force = true\n  managedby_hosts = [\"h1.example.test\"]\n",
       AddRemove("host", "managedby")},
  };
}

// The members and parents the rows name. ipaservers holds h2, which stays.
std::vector<IpaCall> Seed() {
  std::vector<IpaCall> calls = {User("u1"), User("u2"), Host("h1.example.test"), Host("h2.example.test"),
                                Host("h3.example.test")};
  for (const char* g : {"g1", "g2", "team", "helpdesk"}) calls.push_back(On("group_add", g));
  for (const char* g : {"hg1", "hg2", "web", "ipaservers"}) calls.push_back(On("hostgroup_add", g));
  calls.push_back(On("hostgroup_add_member", "ipaservers", R"({"host": ["h2.example.test"]})"));
  for (const char* c : {"/bin/c1", "/bin/c2"}) calls.push_back(On("sudocmd_add", c));
  for (const char* g : {"cg1", "cg2", "pagers"}) calls.push_back(On("sudocmdgroup_add", g));
  for (const char* r : {"r_allow", "r_deny", "r_host", "r_user", "r_runas"}) calls.push_back(On("sudorule_add", r));
  for (const char* r : {"b_user", "b_host", "b_service"}) calls.push_back(On("hbacrule_add", r));
  return calls;
}

// FreeIPA's conversion: a list holding no text but "" (none at all
// included) is None.
bool NamesNone(const freeipa::Json& value) {
  if (value.is_null()) return true;
  if (value.kind() != freeipa::Json::Kind::kArray) return false;
  for (const auto& e : value.as_array()) {
    if (e.kind() == freeipa::Json::Kind::kString && !e.as_string().empty()) return false;
  }
  return true;
}

// The member requests since the log was cleared that break the rule;
// `sent` gathers the member commands seen.
std::vector<std::string> Faults(const e2e::Sim& sim, const std::set<std::string>& commands,
                                std::set<std::string>& sent) {
  std::vector<std::string> out;
  for (const auto& request : sim.Requests()) {
    const auto& top = request.as_object();
    const std::string method = top.at("method").as_string();
    if (!commands.contains(method)) continue;
    sent.insert(method);
    const auto text = request.Dump();
    bool lists = false;
    for (const auto& [key, value] : top.at("params").as_array().at(1).as_object()) {
      if (value.kind() != freeipa::Json::Kind::kArray && !value.is_null()) continue;
      lists = true;
      if (NamesNone(value)) out.push_back(method + " sends \"" + key + "\" naming no member: " + *text);
    }
    if (!lists) out.push_back(method + " sent naming no member: " + *text);
  }
  return out;
}

class NoEmptyMemberListTest : public ::testing::TestWithParam<std::string> {};

TEST_P(NoEmptyMemberListTest, NoMemberCommandCarriesAListNamingNone) {
  const bool brackenfold = GetParam() == "brackenfold";
  const std::vector<Row> rows = brackenfold ? BrackenfoldRows() : QuillmossRows();
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_NE(sim, nullptr) << why;
  for (const auto& call : Seed()) {
    std::string error;
    CallIpa(*sim, call, &error);
    ASSERT_EQ(error, "") << call.method << " " << call.args;
  }
  e2e::Workspace ws(*sim, brackenfold ? Brackenfold() : Quillmoss());
  std::set<std::string> commands;
  std::string config, changed;
  for (const auto& row : rows) {
    commands.insert(row.commands.begin(), row.commands.end());
    config += Block(row, row.config);
    changed += Block(row, row.changed);
  }

  std::set<std::string> sent;
  for (const auto& [step, text] : std::vector<std::pair<std::string, std::string>>{
           {"create", config}, {"change", changed}, {"destroy", changed}}) {
    sim->ClearLog();
    ws.WriteConfig(text);
    e2e::HostRun run = ws.Run({step == "destroy" ? "destroy" : "apply"});
    EXPECT_EQ(run.code, 0) << step << ": " << run.Text();
    for (const auto& fault : Faults(*sim, commands, sent)) ADD_FAILURE() << step << ": " << fault;
  }
  for (const auto& row : rows) {
    EXPECT_TRUE(sent.contains(row.commands.front())) << row.name << ": no " << row.commands.front() << " went out";
    for (const auto& probe : row.after_destroy) {
      EXPECT_TRUE(Holds(*sim, probe)) << row.name << ": " << probe.show.method << " " << probe.show.args << " "
                                      << (probe.lacks ? "still holds " : "lacks ") << probe.value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, NoEmptyMemberListTest, ::testing::Values("brackenfold", "quillmoss"),
                         [](const auto& info) { return info.param; });

}  // namespace no_empty_member_list_test
}  // namespace properties
