// The membership engine against the simulator, on the rows that show each
// rule: what an import takes, names FreeIPA stores under another spelling
// or as external members, and the texts of its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/policy_membership_types.h"
#include "brackenfold/freeipa/provider_data.h"
#include "freeipa/member_claims.h"

namespace brackenfold::hosttest {
namespace {

using Texts = std::vector<std::string>;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class MembershipEngineTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    freeipa::UserAddArgs user{.Givenname = "A", .Sn = "L"};
    freeipa::UserAddOptionalArgs user_opt;
    user_opt.UID = "alice";
    ASSERT_TRUE(admin()->UserAdd(&user, &user_opt).ok());
    freeipa::HostAddArgs host{.Fqdn = "web1.example.test"};
    freeipa::HostAddOptionalArgs host_opt;
    host_opt.Force = true;
    ASSERT_TRUE(admin()->HostAdd(&host, &host_opt).ok());
    freeipa::GroupAddArgs group{.Cn = "ops"};
    ASSERT_TRUE(admin()->GroupAdd(&group).ok());
    freeipa::GroupAddArgs ext{.Cn = "ext"};
    freeipa::GroupAddOptionalArgs ext_opt;
    ext_opt.External = true;
    ASSERT_TRUE(admin()->GroupAdd(&ext, &ext_opt).ok());
    freeipa::HbacsvcAddArgs svc{.Cn = "web/admin"};
    auto added = admin()->HbacsvcAdd(&svc);
    ASSERT_TRUE(added.ok()) << added.status().ToString();
    freeipa::SudocmdAddArgs cmd{.Sudocmd = "/bin/cat"};
    ASSERT_TRUE(admin()->SudocmdAdd(&cmd).ok());
    for (const char* cn : {"DBA-Tools", "ops/tools"}) {
      freeipa::SudocmdgroupAddArgs args{.Cn = cn};
      ASSERT_TRUE(admin()->SudocmdgroupAdd(&args).ok());
    }
    freeipa::HbacruleAddArgs hbac{.Cn = "r"};
    ASSERT_TRUE(admin()->HbacruleAdd(&hbac).ok());
    freeipa::SudoruleAddArgs sudo{.Cn = "s"};
    ASSERT_TRUE(admin()->SudoruleAdd(&sudo).ok());
  }

  static freeipa::Hbacrule Hbac() {
    freeipa::HbacruleShowArgs args{.Cn = "r"};
    auto res = admin()->HbacruleShow(&args);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    return res.ok() ? res->Result : freeipa::Hbacrule{};
  }
  static freeipa::Sudorule Sudo() {
    freeipa::SudoruleShowArgs args{.Cn = "s"};
    auto res = admin()->SudoruleShow(&args);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    return res.ok() ? res->Result : freeipa::Sudorule{};
  }
  static Texts Of(const freeipa::OptionalTexts& texts) { return texts ? texts->ToVector() : Texts{}; }
  static Texts External(const std::string& group) {
    freeipa::GroupShowArgs args{.Cn = group};
    auto res = admin()->GroupShow(&args);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    return res.ok() ? Of(res->Result.Ipaexternalmember) : Texts{};
  }
};

// An import names the instance and adopts none of the parent's members:
// the next apply adds what the configuration lists (already there, so
// present) and removes nothing it never managed.
TEST_F(MembershipEngineTest, ImportAdoptsNoMembers) {
  freeipa::HbacruleAddServiceArgs args{.Cn = "r"};
  freeipa::HbacruleAddServiceOptionalArgs opt;
  opt.Hbacsvc = Texts{"sshd", "ftp"};
  opt.Hbacsvcgroup = Texts{"Sudo"};
  ASSERT_TRUE(admin()->HbacruleAddService(&args, &opt).ok());
  ResourceDriver m(NewHbacPolicyServiceMembershipResource(), admin());

  Outcome imported = m.Read(m.Import("r/ms/core").state);
  ASSERT_FALSE(imported.diags.has_error()) << imported.Lines()[0];
  EXPECT_EQ(imported.Text("name"), "\"r\"");
  EXPECT_EQ(imported.Text("identifier"), "\"core\"");
  EXPECT_EQ(imported.Text("services"), "<null>");
  EXPECT_EQ(imported.Text("servicegroups"), "<null>");

  Outcome applied = m.Update(m.Object({{"id", S("r/ms/core")}, {"name", S("r")}, {"identifier", S("core")},
                                       {"services", L({"sshd"})}}),
                             imported.state);
  ASSERT_FALSE(applied.diags.has_error()) << applied.Lines()[0];
  EXPECT_EQ(applied.Text("services"), R"(["sshd"])");
  EXPECT_THAT(Of(Hbac().MemberserviceHbacsvc), UnorderedElementsAre("sshd", "ftp"));
  EXPECT_THAT(Of(Hbac().MemberserviceHbacsvcgroup), ElementsAre("Sudo"));
}

// FreeIPA stores a member under the entry it found: the read matches it
// as FreeIPA does, keeps the configured spelling, and a delete takes it
// off. Sudo commands alone are told apart by case.
TEST_F(MembershipEngineTest, MembersStoredUnderAnotherSpelling) {
  struct Case {
    std::unique_ptr<fw::Resource> (*make)();
    const char* parent;
    const char* attribute;
    const char* member;
    std::function<Texts()> held;
  } cases[] = {
      {NewHbacPolicyUserMembershipResource, "r", "users", "Alice", [] { return Of(Hbac().MemberuserUser); }},
      {NewHbacPolicyUserMembershipResource, "r", "groups", "OPS", [] { return Of(Hbac().MemberuserGroup); }},
      {NewHbacPolicyHostMembershipResource, "r", "hosts", "web1", [] { return Of(Hbac().MemberhostHost); }},
      {NewHbacPolicyHostMembershipResource, "r", "hosts", "WEB1.example.test",
       [] { return Of(Hbac().MemberhostHost); }},
      {NewHbacPolicyServiceMembershipResource, "r", "servicegroups", "sudo",
       [] { return Of(Hbac().MemberserviceHbacsvcgroup); }},
      {NewSudoRuleAllowCmdMembershipResource, "s", "sudocmd_groups", "DBA-Tools",
       [] { return Of(Sudo().MemberallowcmdSudocmdgroup); }},
      {NewSudoRuleUserMembershipResource, "s", "users", "Alice", [] { return Of(Sudo().MemberuserUser); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + c.member);
    ResourceDriver m(c.make(), admin());
    Outcome created = m.Create({{"name", S(c.parent)}, {"identifier", S("x")}, {c.attribute, L({c.member})}});
    ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
    ASSERT_THAT(c.held(), Not(IsEmpty()));
    Outcome read = m.Read(created.state);
    EXPECT_EQ(read.Text(c.attribute), std::string("[\"") + c.member + "\"]");
    EXPECT_FALSE(m.Delete(read.state).diags.has_error());
    EXPECT_THAT(c.held(), IsEmpty());

    // The single form stays in state as configured.
    const std::string single(std::string_view(c.attribute).substr(0, std::string_view(c.attribute).size() - 1));
    Outcome one = m.Create({{"name", S(c.parent)}, {single, S(c.member)}});
    ASSERT_FALSE(one.diags.has_error()) << one.Lines()[0];
    Outcome again = m.Read(one.state);
    EXPECT_EQ(again.Text(single), std::string("\"") + c.member + "\"");
    EXPECT_FALSE(m.Delete(again.state).diags.has_error());
    EXPECT_THAT(c.held(), IsEmpty());
  }

  // A host name with a final dot finds no host in a member command: it is
  // refused before anything is sent.
  struct Dotted {
    std::unique_ptr<fw::Resource> (*make)();
    const char* parent;
    std::function<Texts()> held;
  } dotted[] = {
      {NewHbacPolicyHostMembershipResource, "r", [] { return Of(Hbac().MemberhostHost); }},
      {NewSudoRuleHostMembershipResource, "s",
       [] {
         Texts all = Of(Sudo().MemberhostHost);
         for (const auto& h : Of(Sudo().Externalhost)) all.push_back(h);
         return all;
       }},
  };
  for (const auto& d : dotted) {
    ResourceDriver m(d.make(), admin());
    Outcome created = m.Create({{"name", S(d.parent)}, {"identifier", S("x")}, {"hosts", L({"web1.example.test."})}});
    ASSERT_THAT(created.Lines(), Not(IsEmpty()));
    EXPECT_THAT(created.Lines()[0], HasSubstr("ends with a dot"));
    EXPECT_THAT(d.held(), IsEmpty());
  }

  // A command path is case-exact: another spelling is another command.
  ResourceDriver cmds(NewSudoRuleAllowCmdMembershipResource(), admin());
  Outcome created = cmds.Create({{"name", S("s")}, {"identifier", S("x")}, {"sudocmds", L({"/BIN/CAT"})}});
  EXPECT_THAT(created.Lines(), Not(IsEmpty()));
  EXPECT_THAT(Of(Sudo().MemberallowcmdSudocmd), IsEmpty());
}

// HBAC services, their groups and sudo command groups may hold "/": such a
// member reads back and deletes; users, groups and hosts may not.
TEST_F(MembershipEngineTest, SlashWhereFreeIPANamesHoldIt) {
  struct Case {
    std::unique_ptr<fw::Resource> (*make)();
    const char* parent;
    const char* attribute;
    const char* member;
  } cases[] = {
      {NewHbacPolicyServiceMembershipResource, "r", "service", "web/admin"},
      {NewSudoRuleAllowCmdMembershipResource, "s", "sudocmd_group", "ops/tools"},
      {NewSudoCmdGroupMembershipResource, "ops/tools", "sudocmd", "/bin/cat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    ResourceDriver m(c.make(), admin());
    Outcome created = m.Create({{"name", S(c.parent)}, {c.attribute, S(c.member)}});
    ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
    Outcome read = m.Read(created.state);
    ASSERT_FALSE(read.diags.has_error()) << read.Lines()[0];
    EXPECT_FALSE(read.state.is_null());
    Outcome deleted = m.Delete(read.state);
    EXPECT_FALSE(deleted.diags.has_error()) << deleted.Lines()[0];
  }
  ResourceDriver users(NewHbacPolicyUserMembershipResource(), admin());
  EXPECT_TRUE(users.Import("r/u/dom/alice").diags.has_error());
}

// An empty member is refused before anything is sent, in either form.
TEST_F(MembershipEngineTest, EmptyMemberRefused) {
  ResourceDriver m(NewUserGroupMembershipResource(), admin());
  sim().ClearLog();
  for (const Attrs& config : {Attrs{{"name", S("ops")}, {"user", S("")}},
                              Attrs{{"name", S("ops")}, {"identifier", S("x")}, {"users", L({"alice", ""})}}}) {
    tf::Diagnostics diags = m.Validate(config);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_THAT(diags[0].detail, HasSubstr("names an empty member"));
    Outcome created = m.Create(config);
    ASSERT_TRUE(created.diags.has_error());
    EXPECT_THAT(created.Lines()[0], HasSubstr("names an empty member"));
    EXPECT_TRUE(created.state.is_null());
  }
  EXPECT_TRUE(sim().Requests("group_add_member").empty());
}

// A group's refused external members come under "group", by the names
// sent; those already held come back as bare names once one is added.
TEST_F(MembershipEngineTest, ExternalMembersOfAGroup) {
  ResourceDriver m(NewUserGroupMembershipResource(), admin());
  auto config = [&](const Texts& members) {
    return m.Object({{"id", S("ext/m/ad")}, {"name", S("ext")}, {"identifier", S("ad")},
                     {"external_members", L(members)}});
  };
  Outcome created = m.Create(config({"alice@ad.test", "nonsense"}));
  ASSERT_EQ(created.diags.size(), 1u) << ::testing::PrintToString(created.Lines());
  EXPECT_THAT(created.Lines()[0], HasSubstr("{nonsense trusted domain object not found}"));
  EXPECT_EQ(created.Text("external_members"), R"(["alice@ad.test"])");

  Outcome added = m.Update(config({"alice@ad.test", "bob@ad.test"}), created.state);
  ASSERT_FALSE(added.diags.has_error()) << added.Lines()[0];
  EXPECT_EQ(added.Text("external_members"), R"(["alice@ad.test","bob@ad.test"])");

  Outcome refused = m.Update(config({"alice@ad.test", "bob@ad.test", "nonsense"}), added.state);
  ASSERT_TRUE(refused.diags.has_error());
  EXPECT_EQ(refused.Text("external_members"), R"(["alice@ad.test","bob@ad.test"])");
  EXPECT_THAT(External("ext"), ElementsAre("alice@ad.test", "bob@ad.test"));
}

// A name the sudo rule already keeps as an external member, sent again
// beside a new one, comes back as a bare name: it is present.
TEST_F(MembershipEngineTest, ExternalNameAlreadyOnTheRule) {
  struct Case {
    std::unique_ptr<fw::Resource> (*make)();
    const char* attribute;
    Texts first, second;
  } cases[] = {
      {NewSudoRuleRunAsUserMembershipResource, "runasusers", {"root"}, {"root", "postgres"}},
      {NewSudoRuleUserMembershipResource, "users", {"contractor"}, {"contractor", "Temp"}},
      {NewSudoRuleHostMembershipResource, "hosts", {"laptop.local"}, {"laptop.local", "desk.local"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    ResourceDriver m(c.make(), admin());
    Outcome one = m.Create({{"name", S("s")}, {"identifier", S("one")}, {c.attribute, L(c.first)}});
    ASSERT_FALSE(one.diags.has_error()) << one.Lines()[0];
    Outcome two = m.Create({{"name", S("s")}, {"identifier", S("two")}, {c.attribute, L(c.second)}});
    ASSERT_FALSE(two.diags.has_error()) << two.Lines()[0];
    Outcome read = m.Read(two.state, two.private_state);
    EXPECT_EQ(read.Text(c.attribute), fw::testing::Text(m.Object({{c.attribute, L(c.second)}}), c.attribute));
  }
}

// A member another change took off while this one was applied (another
// membership of the parent removing a member moved from it) is not
// recorded as held: the update's state is what the parent holds after its
// removals, and the error names what was lost.
TEST_F(MembershipEngineTest, UpdateRecordsWhatTheParentHoldsAfterItsRemovals) {
  freeipa::UserAddArgs user{.Givenname = "B", .Sn = "B"};
  freeipa::UserAddOptionalArgs user_opt;
  user_opt.UID = "bob";
  ASSERT_TRUE(admin()->UserAdd(&user, &user_opt).ok());
  ResourceDriver m(NewHbacPolicyUserMembershipResource(), admin());
  auto config = [&](const Texts& users) {
    return m.Object({{"id", S("r/mu/a")}, {"name", S("r")}, {"identifier", S("a")}, {"users", L(users)}});
  };
  Outcome created = m.Create(config({"alice", "bob"}));
  ASSERT_FALSE(created.diags.has_error());

  freeipa::HbacruleRemoveUserArgs args{.Cn = "r"};
  freeipa::HbacruleRemoveUserOptionalArgs opt;
  opt.User = Texts{"bob"};
  ASSERT_TRUE(admin()->HbacruleRemoveUser(&args, &opt).ok());
  Outcome updated = m.Update(config({"bob"}), created.state);
  ASSERT_EQ(updated.diags.size(), 1u);
  EXPECT_THAT(updated.Lines()[0], HasSubstr("users [bob] no longer held by r after the update"));
  EXPECT_EQ(updated.Text("users"), "<null>");
}

// A short host name is the host FreeIPA finds for it, never any host with
// that first label: beside a full name of another host it is another
// member, sent, removed and destroyed on its own.
TEST_F(MembershipEngineTest, ShortHostNameIsTheHostFreeIPAFinds) {
  ResourceDriver m(NewSudoRuleHostMembershipResource(), admin());
  auto config = [&](const Texts& hosts) {
    return m.Object({{"id", S("s/msrh/x")}, {"name", S("s")}, {"identifier", S("x")}, {"hosts", L(hosts)}});
  };
  Outcome created = m.Create(config({"web1"}));
  ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
  EXPECT_THAT(Of(Sudo().MemberhostHost), ElementsAre("web1.example.test"));
  EXPECT_EQ(m.Read(created.state).Text("hosts"), R"(["web1"])");

  // web1.partner.test is no host here: the rule keeps it as an external one.
  Outcome both = m.Update(config({"web1", "web1.partner.test"}), created.state);
  ASSERT_FALSE(both.diags.has_error()) << both.Lines()[0];
  EXPECT_THAT(Of(Sudo().Externalhost), ElementsAre("web1.partner.test"));
  EXPECT_EQ(m.Read(both.state).Text("hosts"), R"(["web1","web1.partner.test"])");

  Outcome dropped = m.Update(config({"web1.partner.test"}), both.state);
  ASSERT_FALSE(dropped.diags.has_error()) << dropped.Lines()[0];
  EXPECT_THAT(Of(Sudo().MemberhostHost), IsEmpty());
  EXPECT_FALSE(m.Delete(dropped.state).diags.has_error());
  EXPECT_THAT(Of(Sudo().Externalhost), IsEmpty());

  // A full name and a short name of one host are one member.
  Outcome full = m.Create(config({"web1.example.test"}));
  ASSERT_FALSE(full.diags.has_error()) << full.Lines()[0];
  sim().ClearLog();
  Outcome respelled = m.Update(config({"web1"}), full.state);
  ASSERT_FALSE(respelled.diags.has_error()) << respelled.Lines()[0];
  EXPECT_TRUE(sim().Requests("sudorule_remove_host").empty());
  EXPECT_THAT(Of(Sudo().MemberhostHost), ElementsAre("web1.example.test"));
}

// A user group FreeIPA cannot find is kept, lower-cased, among the rule's
// external users: read, compared and removed from there.
TEST_F(MembershipEngineTest, SudoRuleKeepsAnUnknownGroupAsAnExternalUser) {
  ResourceDriver m(NewSudoRuleUserMembershipResource(), admin());
  Outcome created = m.Create({{"name", S("s")}, {"identifier", S("x")}, {"groups", L({"LocalGrp"})}});
  ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
  EXPECT_THAT(Of(Sudo().Externaluser), ElementsAre("localgrp"));
  Outcome read = m.Read(created.state, created.private_state);
  EXPECT_FALSE(read.state.is_null());
  EXPECT_EQ(read.Text("groups"), R"(["LocalGrp"])");
  EXPECT_FALSE(m.Delete(read.state, read.private_state).diags.has_error());
  EXPECT_THAT(Of(Sudo().Externaluser), IsEmpty());

  Outcome single = m.Create({{"name", S("s")}, {"group", S("LocalGrp")}});
  ASSERT_FALSE(single.diags.has_error()) << single.Lines()[0];
  EXPECT_EQ(m.Read(single.state, single.private_state).Text("group"), R"("LocalGrp")");
}

// A sudo rule keeps unknown users and unknown groups in one list of
// external users. A group the directory has stands for the group, never
// for the external user of its name (another membership's): taken off by
// hand, it reads as gone; the users membership's removal takes only the
// external value.
TEST_F(MembershipEngineTest, SudoRuleExternalUserOfAGroupsName) {
  freeipa::GroupAddArgs devs{.Cn = "devs"};
  ASSERT_TRUE(admin()->GroupAdd(&devs).ok());
  ResourceDriver m(NewSudoRuleUserMembershipResource(), admin());
  Outcome groups = m.Create({{"name", S("s")}, {"identifier", S("g")}, {"groups", L({"devs", "LocalGrp"})}});
  ASSERT_FALSE(groups.diags.has_error()) << groups.Lines()[0];
  Outcome users = m.Create({{"name", S("s")}, {"identifier", S("u")}, {"users", L({"devs"})}});
  ASSERT_FALSE(users.diags.has_error()) << users.Lines()[0];
  EXPECT_THAT(Of(Sudo().MemberuserGroup), ElementsAre("devs"));
  EXPECT_THAT(Of(Sudo().Externaluser), UnorderedElementsAre("devs", "localgrp"));
  EXPECT_EQ(m.Read(groups.state, groups.private_state).Text("groups"), R"(["devs","LocalGrp"])");

  freeipa::SudoruleRemoveUserArgs args{.Cn = "s"};
  freeipa::SudoruleRemoveUserOptionalArgs opt;
  opt.Group = Texts{"devs"};
  ASSERT_TRUE(admin()->SudoruleRemoveUser(&args, &opt).ok());
  EXPECT_THAT(Of(Sudo().Externaluser), UnorderedElementsAre("devs", "localgrp"));
  EXPECT_EQ(m.Read(groups.state, groups.private_state).Text("groups"), R"(["LocalGrp"])");
  EXPECT_EQ(m.Read(users.state, users.private_state).Text("users"), R"(["devs"])");

  EXPECT_FALSE(m.Delete(users.state, users.private_state).diags.has_error());
  EXPECT_THAT(Of(Sudo().Externaluser), UnorderedElementsAre("localgrp"));
}

// A configured empty list holds nothing and misses nothing: it reads as
// present on a parent with no members, for every list membership.
TEST_F(MembershipEngineTest, EmptyListsReadAsPresent) {
  freeipa::HostgroupAddArgs hostgroup{.Cn = "web"};
  ASSERT_TRUE(admin()->HostgroupAdd(&hostgroup).ok());
  struct Row {
    std::function<std::unique_ptr<fw::Resource>()> make;
    std::string parent, list;
  };
  const Row rows[] = {
      {NewUserGroupMembershipResource, "ops", "users"},
      {NewHostGroupMembershipResource, "web", "hosts"},
      {NewHbacPolicyUserMembershipResource, "r", "users"},
      {NewHbacPolicyHostMembershipResource, "r", "hosts"},
      {NewHbacPolicyServiceMembershipResource, "r", "services"},
      {NewSudoCmdGroupMembershipResource, "DBA-Tools", "sudocmds"},
      {NewSudoRuleAllowCmdMembershipResource, "s", "sudocmds"},
      {NewSudoRuleDenyCmdMembershipResource, "s", "sudocmds"},
      {NewSudoRuleHostMembershipResource, "s", "hosts"},
      {NewSudoRuleUserMembershipResource, "s", "users"},
      {NewSudoRuleRunAsUserMembershipResource, "s", "runasusers"},
      {NewSudoRuleRunAsGroupMembershipResource, "s", "runasgroups"},
  };
  for (const auto& row : rows) {
    ResourceDriver m(row.make(), admin());
    Outcome created = m.Create({{"name", S(row.parent)}, {"identifier", S("x")}, {row.list, L({})}});
    ASSERT_FALSE(created.diags.has_error()) << row.list << ": " << created.Lines()[0];
    Outcome read = m.Read(created.state);
    ASSERT_FALSE(read.diags.has_error()) << row.list << ": " << read.Lines()[0];
    ASSERT_FALSE(read.state.is_null()) << row.parent << " " << row.list;
    EXPECT_EQ(read.Text(row.list), "[]") << row.parent << " " << row.list;
  }
}

// One provider process, two memberships of one parent: a member the one
// adds (or finds already there) is not taken off by the other giving it
// up, in the orders that lost it, and leaves the giver's state.
TEST_F(MembershipEngineTest, MemberClaimedByAnotherMembershipStays) {
  ResourceData data{admin(), std::make_shared<freeipa::MemberClaims>(), {}};
  auto driver = [&] {
    auto d = std::make_unique<fw::testing::ResourceDriver>(NewHbacPolicyUserMembershipResource());
    EXPECT_TRUE(d->Configure(std::any(data)).empty());
    return d;
  };
  auto config = [](fw::testing::ResourceDriver& d, const std::string& identifier, const Texts& users) {
    return d.Object({{"id", S("r/mu/" + identifier)}, {"name", S("r")}, {"identifier", S(identifier)},
                     {"users", L(users)}});
  };
  freeipa::UserAddArgs user{.Givenname = "B", .Sn = "B"};
  freeipa::UserAddOptionalArgs user_opt;
  user_opt.UID = "bob";
  ASSERT_TRUE(admin()->UserAdd(&user, &user_opt).ok());

  // Made in an earlier run: a holds alice, b holds bob.
  ResourceDriver setup(NewHbacPolicyUserMembershipResource(), admin());
  Outcome a = setup.Create(config(setup, "a", {"alice"}));
  Outcome b = setup.Create(config(setup, "b", {"bob"}));
  ASSERT_FALSE(a.diags.has_error() || b.diags.has_error());

  // A swap, with parallelism 1: a takes bob, then b takes alice.
  auto now_a = driver(), now_b = driver();
  Outcome a2 = now_a->Update(config(*now_a, "a", {"bob"}), a.state);
  Outcome b2 = now_b->Update(config(*now_b, "b", {"alice"}), b.state);
  ASSERT_FALSE(a2.diags.has_error()) << a2.Lines()[0];
  ASSERT_FALSE(b2.diags.has_error()) << b2.Lines()[0];
  EXPECT_THAT(Of(Hbac().MemberuserUser), UnorderedElementsAre("alice", "bob"));
  EXPECT_EQ(a2.Text("users"), R"(["bob"])");
  EXPECT_EQ(b2.Text("users"), R"(["alice"])");

  // A key change: the new instance (same identifier) is created before the
  // old one is destroyed.
  auto renamed = driver(), old = driver();
  Outcome created = renamed->Create(config(*renamed, "b", {"alice"}));
  ASSERT_FALSE(created.diags.has_error()) << created.Lines()[0];
  EXPECT_FALSE(old->Delete(b2.state).diags.has_error());
  EXPECT_THAT(Of(Hbac().MemberuserUser), UnorderedElementsAre("alice", "bob"));

  // Without claims (separate runs) a destroy takes its members off.
  EXPECT_FALSE(setup.Delete(created.state).diags.has_error());
  EXPECT_THAT(Of(Hbac().MemberuserUser), ElementsAre("bob"));
}

// The texts the types give their errors: an update's add failure of the
// command memberships, and parse errors whose cause names the identifier.
TEST_F(MembershipEngineTest, ErrorTexts) {
  ResourceDriver allow(NewSudoRuleAllowCmdMembershipResource(), admin());
  Outcome created = allow.Create({{"name", S("s")}, {"identifier", S("x")}, {"sudocmds", L({"/bin/cat"})}});
  ASSERT_FALSE(created.diags.has_error());
  Outcome updated = allow.Update(
      allow.Object({{"id", S("s/msrac/x")}, {"name", S("s")}, {"identifier", S("x")},
                    {"sudocmds", L({"/bin/cat"})}, {"sudocmd_groups", L({"nogroup"})}}),
      created.state);
  ASSERT_TRUE(updated.diags.has_error());
  EXPECT_THAT(updated.Lines()[0], HasSubstr("Error creating freeipa sudo rule allow command membership: map["));

  ResourceDriver service(NewHbacPolicyServiceMembershipResource(), admin());
  tf::Value broken = service.Object({{"id", S("r/x/ssh")}, {"name", S("r")}});
  EXPECT_THAT(service.Read(broken).Lines(),
              ElementsAre("Client Error: Error parsing ID of freeipa_hbac_policy_service_membership: unable to "
                          "determine service membership ID r/x/ssh: unknown code \"x\"; expected <HBAC policy "
                          "name>/<code>/<member or identifier>, the code one of s, sg, ms"));
  EXPECT_THAT(service.Delete(broken).Lines()[0],
              HasSubstr("Error parsing ID of freeipa_hbac_policy_service_membership: unable to determine"));

  ResourceDriver cmdgroup(NewSudoCmdGroupMembershipResource(), admin());
  EXPECT_THAT(cmdgroup.Delete(cmdgroup.Object({{"id", S("g/x/y")}, {"name", S("g")}})).Lines()[0],
              HasSubstr("Error parsing ID of freeipa_sudocmdgroup_membership: unable to determine"));

  // A rule without run-as users leaves an empty list, not null.
  ResourceDriver runas(NewSudoRuleRunAsUserMembershipResource(), admin());
  Outcome read = runas.Read(runas.Object({{"id", S("s/msrrau/x")}, {"name", S("s")}, {"identifier", S("x")},
                                          {"runasusers", L({"root"})}}));
  EXPECT_EQ(read.Text("runasusers"), "[]");
}

}  // namespace
}  // namespace brackenfold::hosttest
