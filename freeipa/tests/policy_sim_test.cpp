// DNS, HBAC, sudo and automember commands end to end against the simulator
// at one level (FREEIPA_LEVEL): the replies the policy resources read decode
// into the library's records, with FreeIPA's shapes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "freeipa/client.h"
#include "freeipa/dns_name.h"
#include "testing/kit/per_test_sim.h"

namespace freeipa {
namespace {

// One sudo option: a text at 2.251, a list at 2.254.
[[maybe_unused]] void SetOption(std::string& field, const std::string& option) { field = option; }
// The overload is chosen by the field's type, which lets the same test body compile at both
// levels. This one replaces the whole list with a single option. Only one overload is called per
// build, hence maybe_unused.
[[maybe_unused]] void SetOption(std::vector<std::string>& field, const std::string& option) { field = {option}; }

// idnssoarname is required at 2.251 and optional at 2.254.
[[maybe_unused]] const Json& Member(const Json& v) { return v; }
// Returns by value because an absent optional needs a fresh default Json, whereas the overload
// above can pass its argument through by reference.
[[maybe_unused]] Json Member(const std::optional<Json>& v) { return v.value_or(Json()); }

// A value that cannot be read as a DNS name turns into a message containing its JSON, so a failed
// comparison shows what the server sent.
std::string Name(const Json& v) {
  Result<std::string> text = DnsNameText(v);
  return text.ok() ? *text : "not a DNS name: " + v.Format();
}

// Gives 0 when the status carries no Error. Comparing the result with a code such as 4202
// therefore also fails if the call unexpectedly succeeded.
int64_t ErrorCode(const Status& s) {
  const Error* e = s.FindError();
  return e ? e->Code : 0;
}

// Gives each test a client logged in as admin on the simulator. client_ belongs to the derived
// class, so its reference is released before the base part of the fixture is destroyed.
class PolicySimTest : public testkit::PerTestSimTest<> {
 protected:
  void SetUp() override {
    // The base setup has to come first, since the next line needs sim_. A fatal failure inside it
    // only leaves that function, so the macro is needed to stop here as well.
    ASSERT_NO_FATAL_FAILURE(PerTestSimTest::SetUp());
    // The simulator's own CA is passed to the transport as the root for checking its certificate.
    auto c = Connect(sim_->addr(), Transport::Create({.root_ca_pem = sim_->ca_pem()}), "admin", "Secret123");
    ASSERT_TRUE(c.ok()) << c.status().ToString();
    client_ = *c;
  }
  const Client& client() const { return *client_; }

  std::shared_ptr<Client> client_;
};

TEST_F(PolicySimTest, ZoneLifecycle) {
  // The zone commands take the name among the optional arguments, so the required struct stays
  // empty throughout this test. The steps build on each other: add, show, modify, disable and
  // delete act on the same zone, so their order matters.
  DnszoneAddArgs none;
  DnszoneAddOptionalArgs add;
  // The name is sent in mixed case without a final dot and comes back lower-cased and absolute:
  // "Example.ORG" becomes "example.org.".
  add.Idnsname = Json("Example.ORG");
  add.Dnsttl = 600;
  add.Idnsforwarders = std::vector<std::string>{"192.0.2.53 port 5353"};
  auto added = client().DnszoneAdd(&none, &add);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  EXPECT_EQ(Name(added->Result.Idnsname), "example.org.");
  EXPECT_EQ(Name(added->Value), "example.org.");
  // No SOA values were sent, so these are defaults. "hostmaster" is relative and has no trailing
  // dot, and the expiry of 1209600 seconds is 14 days.
  EXPECT_EQ(Name(Member(added->Result.Idnssoarname)), "hostmaster");
  EXPECT_EQ(added->Result.Idnssoarefresh, 3600);
  EXPECT_EQ(added->Result.Idnssoaexpire, 1209600);
  EXPECT_EQ(added->Result.Idnszoneactive, true);
  EXPECT_EQ(added->Result.Dnsttl, 600);

  DnszoneAddOptionalArgs reverse;
  // The zone name is derived from the network: the /24 keeps 192.0.2, whose octets are reversed in
  // front of in-addr.arpa.
  reverse.NameFromIP = "192.0.2.0/24";
  auto rev = client().DnszoneAdd(&none, &reverse);
  ASSERT_TRUE(rev.ok()) << rev.status().ToString();
  EXPECT_EQ(Name(rev->Result.Idnsname), "2.0.192.in-addr.arpa.");

  // The read the zone resource makes: rights and all.
  DnszoneShowArgs noShow;
  // These arguments are used again after the disable and after the delete, so changing them here
  // changes those checks too.
  DnszoneShowOptionalArgs show;
  show.Idnsname = Json("example.org.");
  show.Rights = true;
  show.All = true;
  auto shown = client().DnszoneShow(&noShow, &show);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_EQ(shown->Result.Idnsforwarders, std::vector<std::string>{"192.0.2.53 port 5353"});
  EXPECT_EQ(shown->Result.Idnsallowquery, "any;");

  DnszoneModArgs noMod;
  DnszoneModOptionalArgs mod;
  mod.Idnsname = Json("example.org.");
  // An empty string clears the attribute; the reply then has no update policy at all, not an empty
  // one.
  mod.Idnsupdatepolicy = "";
  mod.Idnsallowdynupdate = true;
  auto modded = client().DnszoneMod(&noMod, &mod);
  ASSERT_TRUE(modded.ok()) << modded.status().ToString();
  EXPECT_FALSE(modded->Result.Idnsupdatepolicy.has_value());
  EXPECT_EQ(modded->Result.Idnsallowdynupdate, true);
  // Sending identical values leaves nothing to modify, which FreeIPA reports as error 4202. A
  // caller that repeats a modification has to expect this code.
  auto again = client().DnszoneMod(&noMod, &mod);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(ErrorCode(again.status()), 4202) << again.status().ToString();

  DnszoneDisableArgs noDisable;
  DnszoneDisableOptionalArgs disable;
  disable.Idnsname = Json("example.org.");
  ASSERT_TRUE(client().DnszoneDisable(&noDisable, &disable).ok());
  // A disabled zone can still be read; only its active flag changes.
  auto disabled = client().DnszoneShow(&noShow, &show);
  ASSERT_TRUE(disabled.ok()) << disabled.status().ToString();
  EXPECT_EQ(disabled->Result.Idnszoneactive, false);

  DnszoneDelArgs noDel;
  DnszoneDelOptionalArgs del;
  // Delete takes a list of names, unlike the other zone commands here, which take one.
  del.Idnsname = std::vector<Json>{Json("example.org.")};
  auto deleted = client().DnszoneDel(&noDel, &del);
  ASSERT_TRUE(deleted.ok()) << deleted.status().ToString();
  auto gone = client().DnszoneShow(&noShow, &show);
  ASSERT_FALSE(gone.ok());
  // Code 4001 is FreeIPA's "not found", and the message uses the absolute form of the name.
  EXPECT_EQ(ErrorCode(gone.status()), 4001);
  EXPECT_NE(gone.status().ToString().find("example.org.: DNS zone not found"), std::string::npos);
}

TEST_F(PolicySimTest, RecordValues) {
  DnszoneAddArgs none;
  DnszoneAddOptionalArgs zone;
  zone.Idnsname = Json("example.org");
  ASSERT_TRUE(client().DnszoneAdd(&none, &zone).ok());

  DnsrecordAddArgs addArgs{.Idnsname = Json("www")};
  DnsrecordAddOptionalArgs add;
  add.Dnszoneidnsname = Json("example.org");
  add.Arecord = std::vector<std::string>{"192.0.2.1"};
  ASSERT_TRUE(client().DnsrecordAdd(&addArgs, &add).ok());
  // The argument object is reused with its address list overwritten, so this call sends only
  // 192.0.2.2. Seeing both addresses in the reply shows that add appends to the existing entry.
  add.Arecord = std::vector<std::string>{"192.0.2.2"};
  add.Dnsttl = 300;
  auto merged = client().DnsrecordAdd(&addArgs, &add);
  ASSERT_TRUE(merged.ok()) << merged.status().ToString();
  EXPECT_EQ(merged->Result.Arecord, (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));

  // Values holding quotes and backslashes are data.
  DnsrecordAddArgs txtArgs{.Idnsname = Json("txt")};
  DnsrecordAddOptionalArgs txt;
  txt.Dnszoneidnsname = Json("example.org");
  txt.Txtrecord = std::vector<std::string>{R"(say "hi" \o/)"};
  auto txtAdded = client().DnsrecordAdd(&txtArgs, &txt);
  ASSERT_TRUE(txtAdded.ok()) << txtAdded.status().ToString();
  EXPECT_EQ(txtAdded->Result.Txtrecord, std::vector<std::string>{R"(say "hi" \o/)"});

  DnsrecordModArgs modArgs{.Idnsname = Json("www")};
  DnsrecordModOptionalArgs mod;
  mod.Dnszoneidnsname = Json("example.org");
  mod.Arecord = std::vector<std::string>{"192.0.2.9"};
  mod.Dnsttl = 60;
  auto replaced = client().DnsrecordMod(&modArgs, &mod);
  ASSERT_TRUE(replaced.ok()) << replaced.status().ToString();
  EXPECT_EQ(replaced->Result.Arecord, std::vector<std::string>{"192.0.2.9"});
  EXPECT_EQ(replaced->Result.Dnsttl, 60);
  // The same request again changes nothing and must fail with 4202, as it does for zones.
  auto unchanged = client().DnsrecordMod(&modArgs, &mod);
  EXPECT_EQ(ErrorCode(unchanged.status()), 4202) << unchanged.status().ToString();

  DnsrecordShowArgs showArgs{.Idnsname = Json("www")};
  DnsrecordShowOptionalArgs show;
  show.Dnszoneidnsname = Json("example.org");
  // The structured form moves the values out of the per-type lists: Arecord is then absent, and
  // each record is an object with its type and data.
  show.Structured = true;
  auto structured = client().DnsrecordShow(&showArgs, &show);
  ASSERT_TRUE(structured.ok()) << structured.status().ToString();
  EXPECT_FALSE(structured->Result.Arecord.has_value());
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(structured->Result.Dnsrecords.has_value());
  const Json& first = structured->Result.Dnsrecords->as_array().at(0);
  EXPECT_EQ(first.as_object().at("dnstype"), Json("A"));
  EXPECT_EQ(first.as_object().at("dnsdata"), Json("192.0.2.9"));

  // Deleting the last value drops the name.
  DnsrecordDelArgs delArgs{.Idnsname = Json("www")};
  DnsrecordDelOptionalArgs del;
  del.Dnszoneidnsname = Json("example.org");
  // The value must be the one left by the modification above. The TTL of 60 set there does not
  // keep the name alive once its last record is gone.
  del.Arecord = std::vector<std::string>{"192.0.2.9"};
  auto deleted = client().DnsrecordDel(&delArgs, &del);
  ASSERT_TRUE(deleted.ok()) << deleted.status().ToString();
  EXPECT_EQ(deleted->Summary, R"(Deleted record "www")");
  // The show arguments are reused, so structured is unset first and the last read asks for the
  // plain form.
  show.Structured.reset();
  show.All = true;
  auto gone = client().DnsrecordShow(&showArgs, &show);
  EXPECT_EQ(ErrorCode(gone.status()), 4001) << gone.status().ToString();
}

TEST_F(PolicySimTest, RuleMembersAndOptions) {
  HbacruleAddArgs hbac{.Cn = "allow_ssh"};
  ASSERT_TRUE(client().HbacruleAdd(&hbac).ok());
  HbacruleAddUserArgs hbacUser{.Cn = "allow_ssh"};
  HbacruleAddUserOptionalArgs users;
  // Only one of the two users exists. The call still returns ok, so partial failure is visible
  // only in Completed and Failed; here one member is added and "ghost" is reported.
  users.User = std::vector<std::string>{"admin", "ghost"};
  auto first = client().HbacruleAddUser(&hbacUser, &users);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  EXPECT_EQ(first->Completed, 1);
  EXPECT_EQ(first->Failed.GetFailures().String(), "map[memberuser/user/ghost:no such entry]");
  // Repeating the add is not an error either: admin is now listed as already a member, nothing is
  // completed, and the status stays ok.
  auto second = client().HbacruleAddUser(&hbacUser, &users);
  ASSERT_TRUE(second.ok()) << second.status().ToString();
  EXPECT_EQ(second->Completed, 0);
  EXPECT_EQ(second->Failed.GetFailures().String(),
            "map[memberuser/user/admin:This entry is already a member memberuser/user/ghost:no such entry]");
  HbacruleShowArgs hbacShow{.Cn = "allow_ssh"};
  HbacruleShowOptionalArgs all;
  all.All = true;
  auto rule = client().HbacruleShow(&hbacShow, &all);
  ASSERT_TRUE(rule.ok()) << rule.status().ToString();
  EXPECT_EQ(rule->Result.MemberuserUser, std::vector<std::string>{"admin"});

  SudocmdAddArgs cmd{.Sudocmd = "/bin/cat"};
  ASSERT_TRUE(client().SudocmdAdd(&cmd).ok());
  SudocmdgroupAddArgs group{.Cn = "readers"};
  ASSERT_TRUE(client().SudocmdgroupAdd(&group).ok());
  SudocmdgroupAddMemberArgs groupMember{.Cn = "readers"};
  SudocmdgroupAddMemberOptionalArgs cmds;
  // The failure key joins its parts with slashes and the command path starts with one, which gives
  // the double slash in "member/sudocmd//bin/none".
  cmds.Sudocmd = std::vector<std::string>{"/bin/cat", "/bin/none"};
  auto grouped = client().SudocmdgroupAddMember(&groupMember, &cmds);
  ASSERT_TRUE(grouped.ok()) << grouped.status().ToString();
  EXPECT_EQ(grouped->Completed, 1);
  EXPECT_EQ(grouped->Failed.GetFailures().String(), "map[member/sudocmd//bin/none:no such entry]");

  SudoruleAddArgs sudo{.Cn = "Readers"};
  ASSERT_TRUE(client().SudoruleAdd(&sudo).ok());
  SudoruleAddOptionArgs option{.Cn = "Readers"};
  SetOption(option.Ipasudoopt, "!authenticate");
  ASSERT_TRUE(client().SudoruleAddOption(&option).ok());
  // A duplicate option fails the whole command with 4002, unlike duplicate members, which are
  // listed in Failed under an ok status.
  auto duplicate = client().SudoruleAddOption(&option);
  EXPECT_EQ(ErrorCode(duplicate.status()), 4002) << duplicate.status().ToString();
  SudoruleDisableArgs off{.Cn = "Readers"};
  auto disabled = client().SudoruleDisable(&off);
  ASSERT_TRUE(disabled.ok()) << disabled.status().ToString();
  // Disable answers with a bare true instead of the rule, so the new state has to be read with a
  // separate show.
  EXPECT_EQ(disabled->Result, Json(true));
  SudoruleShowArgs sudoShow{.Cn = "Readers"};
  SudoruleShowOptionalArgs sudoAll;
  sudoAll.All = true;
  auto shown = client().SudoruleShow(&sudoShow, &sudoAll);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_EQ(shown->Result.Ipaenabledflag, false);
  EXPECT_EQ(shown->Result.Ipasudoopt, std::vector<std::string>{"!authenticate"});
}

TEST_F(PolicySimTest, AutomemberConditionsAndFinds) {
  // FreeIPA ties an automember rule to an existing group of the same name, so the host group is
  // created first.
  HostgroupAddArgs hg{.Cn = "webservers"};
  ASSERT_TRUE(client().HostgroupAdd(&hg).ok());
  AutomemberAddArgs rule{.Cn = "webservers", .Type = "hostgroup"};
  ASSERT_TRUE(client().AutomemberAdd(&rule).ok());
  // The key and the pattern are sent separately but stored joined: "fqdn" and "^web" read back as
  // "fqdn=^web".
  AutomemberAddConditionArgs cond{.Cn = "webservers", .Key = "fqdn", .Type = "hostgroup"};
  AutomemberAddConditionOptionalArgs regex;
  regex.Automemberinclusiveregex = std::vector<std::string>{"^web"};
  auto added = client().AutomemberAddCondition(&cond, &regex);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
  EXPECT_EQ(added->Completed, 1);
  // Failed is filled in even on full success, with an empty list for each kind of pattern. Its
  // presence alone says nothing; the lists inside have to be checked.
  EXPECT_EQ(added->Failed.Format(), "map[failed:map[automemberexclusiveregex:[] automemberinclusiveregex:[]]]");
  AutomemberShowArgs show{.Cn = "webservers", .Type = "hostgroup"};
  auto shown = client().AutomemberShow(&show);
  ASSERT_TRUE(shown.ok()) << shown.status().ToString();
  EXPECT_EQ(shown->Result.Automemberinclusiveregex, std::vector<std::string>{"fqdn=^web"});
  // The type is part of the lookup, so the same name under "group" is not found.
  AutomemberShowArgs wrongType{.Cn = "webservers", .Type = "group"};
  EXPECT_EQ(ErrorCode(client().AutomemberShow(&wrongType).status()), 4001);

  // The finds the legacy memberships read: count and summary.
  HostgroupFindArgs noArgs;
  HostgroupFindOptionalArgs byName;
  byName.Cn = "webservers";
  auto found = client().HostgroupFind("", &noArgs, &byName);
  ASSERT_TRUE(found.ok()) << found.status().ToString();
  EXPECT_EQ(found->Count, 1);
  EXPECT_EQ(found->Summary, "1 hostgroup matched");
  // The host filter is added to the name filter still set in this object, and both must match. The
  // group has no hosts, so the count drops from 1 to 0.
  byName.Host = std::vector<std::string>{"web.example.test"};
  auto none = client().HostgroupFind("", &noArgs, &byName);
  // A find without matches is a success with count 0, unlike a show of a missing entry, which
  // fails with 4001.
  ASSERT_TRUE(none.ok()) << none.status().ToString();
  EXPECT_EQ(none->Count, 0);
  EXPECT_EQ(none->Summary, "0 hostgroups matched");
  GroupFindArgs noGroupArgs;
  GroupFindOptionalArgs admins;
  admins.Cn = "admins";
  auto groups = client().GroupFind("", &noGroupArgs, &admins);
  ASSERT_TRUE(groups.ok()) << groups.status().ToString();
  EXPECT_EQ(groups->Count, 1);
  EXPECT_FALSE(groups->Truncated);
}

}  // namespace
}  // namespace freeipa
