// freeipa_user_group_membership end to end.
#include <gmock/gmock.h>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

std::vector<std::string> Members(const Sim& sim, const std::string& cn, freeipa::OptionalTexts freeipa::Group::*kind) {
  freeipa::GroupShowArgs args{.Cn = cn};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  auto g = sim.Admin()->GroupShow(&args, &opt);
  EXPECT_TRUE(g.ok()) << g.status().ToString();
  return g.ok() && g->Result.*kind ? (g->Result.*kind)->ToVector() : std::vector<std::string>{};
}

// Users u1..u3, groups team and sub, and the external group ext.
void Seed(const Sim& sim) {
  for (const char* uid : {"u1", "u2", "u3"}) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(sim.Admin()->UserAdd(&args, &opt).ok());
  }
  for (const char* cn : {"team", "sub"}) {
    freeipa::GroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(sim.Admin()->GroupAdd(&args).ok());
  }
  freeipa::GroupAddArgs args{.Cn = "ext"};
  freeipa::GroupAddOptionalArgs opt{.External = true};
  ASSERT_TRUE(sim.Admin()->GroupAdd(&args, &opt).ok());
}

std::string ListForm(const std::string& users, const std::string& groups = "") {
  return R"(
resource "freeipa_user_group_membership" "m" {
  name       = "team"
  identifier = "core"
  users      = )" + users + "\n" + (groups.empty() ? "" : "  groups     = " + groups + "\n") + "}\n";
}

class MembershipTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Seed(*sim);
  }
};

TEST_F(MembershipTest, ListFormLifecycle) {
  ws->WriteConfig(ListForm(R"(["u1", "u2"])", R"(["sub"])"));
  Must({"apply"});
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "id"), freeipa::Json("team/m/core"));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u1", "u2"));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberGroup), ElementsAre("sub"));

  // [u1, u2] to [u2, u3]: one add of u3, then one removal of u1.
  sim->ClearLog();
  ws->WriteConfig(ListForm(R"(["u2", "u3"])", R"(["sub"])"));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  auto add = sim->Requests("group_add_member");
  auto remove = sim->Requests("group_remove_member");
  ASSERT_EQ(add.size(), 1u);
  ASSERT_EQ(remove.size(), 1u);
  EXPECT_EQ(add[0].as_object().at("params").as_array()[1].as_object().at("user"),
            freeipa::Json(freeipa::Json::Array{"u3"}));
  EXPECT_EQ(remove[0].as_object().at("params").as_array()[1].as_object().at("user"),
            freeipa::Json(freeipa::Json::Array{"u1"}));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u2", "u3"));

  // A member taken off outside Terraform drops out of state and comes back.
  freeipa::GroupRemoveMemberArgs rm{.Cn = "team"};
  freeipa::GroupRemoveMemberOptionalArgs rm_opt{.User = std::vector<std::string>{"u3"}};
  ASSERT_TRUE(sim->Admin()->GroupRemoveMember(&rm, &rm_opt).ok());
  Must({"refresh"});
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "users"), freeipa::Json(freeipa::Json::Array{"u2"}));
  Must({"apply"});
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u2", "u3"));

  // Removing the groups takes the group member off the server.
  ws->WriteConfig(ListForm(R"(["u2", "u3"])"));
  Must({"apply"});
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberGroup), IsEmpty());

  // A new identifier replaces the membership: its members are taken off
  // and added again under the new identifier.
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "m" {
  name       = "team"
  identifier = "renamed"
  users      = ["u2", "u3"]
}
)");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "id"), freeipa::Json("team/m/renamed"));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u2", "u3"));

  // Destroy takes off only the members it lists.
  freeipa::GroupAddMemberArgs other{.Cn = "team"};
  freeipa::GroupAddMemberOptionalArgs other_opt{.User = std::vector<std::string>{"u1"}};
  ASSERT_TRUE(sim->Admin()->GroupAddMember(&other, &other_opt).ok());
  Must({"destroy"});
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u1"));
}

TEST_F(MembershipTest, ImportThenSamePlanReplacesNothing) {
  freeipa::GroupAddMemberArgs add{.Cn = "team"};
  freeipa::GroupAddMemberOptionalArgs add_opt{.User = std::vector<std::string>{"u1", "u2"}};
  ASSERT_TRUE(sim->Admin()->GroupAddMember(&add, &add_opt).ok());

  ws->WriteConfig(ListForm(R"(["u1", "u2"])") + R"(
resource "freeipa_user_group_membership" "single" {
  name = "team"
  user = "u1"
}
)");
  Must({"import", "freeipa_user_group_membership.m", "team/m/core"});
  Must({"import", "freeipa_user_group_membership.single", "team/u/u1"});
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "name"), freeipa::Json("team"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "identifier"), freeipa::Json("core"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.single", "user"), freeipa::Json("u1"));
  auto users = ws->Attr("freeipa_user_group_membership.m", "users");
  EXPECT_TRUE(!users || users->kind() == freeipa::Json::Kind::kNull);
  // The list adopts nothing at import: the apply adds the configured users
  // (already members) in place.
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  r = Must({"plan", "-detailed-exitcode"});
  EXPECT_THAT(r.out, HasSubstr("No changes."));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u1", "u2"));
}

TEST_F(MembershipTest, SingleFormAndGoneParent) {
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "s" {
  name  = "team"
  group = "sub"
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Warning: Attribute Deprecated"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.s", "id"), freeipa::Json("team/g/sub"));

  // The member gone: the resource leaves the state.
  freeipa::GroupRemoveMemberArgs rm{.Cn = "team"};
  freeipa::GroupRemoveMemberOptionalArgs rm_opt{.Group = std::vector<std::string>{"sub"}};
  ASSERT_TRUE(sim->Admin()->GroupRemoveMember(&rm, &rm_opt).ok());
  Must({"refresh"});
  EXPECT_FALSE(ws->InState("freeipa_user_group_membership.s"));

  // The parent gone: the read drops it, a destroy without refresh finishes.
  Must({"apply"});
  freeipa::GroupDelArgs del{.Cn = {"team"}};
  ASSERT_TRUE(sim->Admin()->GroupDel(&del).ok());
  r = Must({"destroy", "-refresh=false"});
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
}

TEST_F(MembershipTest, ConfigurationRefusedBeforePlanning) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"(user = "u1"
  users = ["u2"])",
       "These attributes cannot be configured together: [user,users]"},
      {R"(group = "sub"
  external_member = "a@ad.test")",
       "These attributes cannot be configured together: [group,external_member]"},
      {"identifier = \"x\"",
       "At least one of these attributes must be configured: "
       "[user,group,external_member,users,groups,external_members]"},
  };
  for (const auto& c : cases) {
    ws->WriteConfig(std::string("resource \"freeipa_user_group_membership\" \"m\" {\n  name = \"team\"\n  ") +
                    c.body + "\n}\n");
    HostRun r = MustFail({"plan"});
    EXPECT_THAT(r.err, HasSubstr(c.error)) << c.body;
  }
  EXPECT_TRUE(sim->Requests("group_add_member").empty());
}

TEST_F(MembershipTest, RefusedMembers) {
  // The parent in its own groups: refused before anything is sent.
  ws->WriteConfig(ListForm("[]", R"(["team"])"));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa user group membership: team cannot be membership of itself"));
  EXPECT_TRUE(sim->Requests("group_add_member").empty());

  // Every member refused: nothing added, nothing in state.
  ws->WriteConfig(ListForm(R"(["ghost"])"));
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Error creating freeipa user group membership: map[member:map["));
  EXPECT_THAT(r.err, HasSubstr("user:[{ghost no such entry}]"));
  EXPECT_FALSE(ws->InState("freeipa_user_group_membership.m"));

  // Some refused: the added ones are recorded, tainted, and cleaned up.
  ws->WriteConfig(ListForm(R"(["u1", "ghost"])"));
  r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("{ghost no such entry}"));
  EXPECT_TRUE(ws->Tainted("freeipa_user_group_membership.m"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.m", "users"), freeipa::Json(freeipa::Json::Array{"u1"}));
  ws->WriteConfig(ListForm(R"(["u1"])"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("is tainted, so must be replaced"));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u1"));
  Must({"destroy"});
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), IsEmpty());
}

TEST_F(MembershipTest, ExternalMembers) {
  // Stored by the trusted domain under another name: not the configured
  // one, so taken off again; the valid one stays and is recorded.
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "x" {
  name             = "ext"
  identifier       = "ad"
  external_members = ["alice@ad.test", "AD\\carol"]
}
)");
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("external member is not using the correct format. Use the lowercase upn format "
                               "(ie: 'domain users@ad.example.test'): AD\\carol"));
  EXPECT_THAT(Members(*sim, "ext", &freeipa::Group::Ipaexternalmember), ElementsAre("alice@ad.test"));
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.x", "external_members"),
            freeipa::Json(freeipa::Json::Array{"alice@ad.test"}));

  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "x" {
  name             = "ext"
  identifier       = "ad"
  external_members = ["alice@ad.test", "bob@ad.test"]
}
)");
  Must({"apply"});
  EXPECT_THAT(Members(*sim, "ext", &freeipa::Group::Ipaexternalmember), ElementsAre("alice@ad.test", "bob@ad.test"));

  // An update that only removes: one removal, no add.
  sim->ClearLog();
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "x" {
  name             = "ext"
  identifier       = "ad"
  external_members = ["bob@ad.test"]
}
)");
  Must({"apply"});
  EXPECT_TRUE(sim->Requests("group_add_member").empty());
  EXPECT_EQ(sim->Requests("group_remove_member").size(), 1u);
  EXPECT_THAT(Members(*sim, "ext", &freeipa::Group::Ipaexternalmember), ElementsAre("bob@ad.test"));
}

// Members moved between memberships of one parent in one apply stay on it,
// whatever order Terraform runs the instances in: a swap, a list split
// into two instances, and a renamed resource (a for_each key change) whose
// new instance has the old one's identifier.
class MembershipMoveTest : public MembershipTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static std::string Instance(const std::string& address, const std::string& identifier, const std::string& users) {
    return "resource \"freeipa_user_group_membership\" \"" + address + "\" {\n  name       = \"team\"\n" +
           "  identifier = \"" + identifier + "\"\n  users      = " + users + "\n}\n";
  }
  void ApplyKeepsEveryMember(const std::string& config) {
    ws->WriteConfig(config);
    Must({"apply", std::string("-parallelism=") + GetParam()});
    EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), UnorderedElementsAre("u1", "u2", "u3"));
  }
};

TEST_P(MembershipMoveTest, Swap) {
  ApplyKeepsEveryMember(Instance("a", "a", R"(["u1", "u3"])") + Instance("b", "b", R"(["u2"])"));
  ApplyKeepsEveryMember(Instance("a", "a", R"(["u2", "u3"])") + Instance("b", "b", R"(["u1"])"));
  ApplyKeepsEveryMember(Instance("a", "a", R"(["u1", "u3"])") + Instance("b", "b", R"(["u2"])"));
}

TEST_P(MembershipMoveTest, Split) {
  ApplyKeepsEveryMember(Instance("a", "a", R"(["u1", "u2", "u3"])"));
  ApplyKeepsEveryMember(Instance("a", "a", R"(["u1"])") + Instance("b", "b", R"(["u2", "u3"])"));
}

TEST_P(MembershipMoveTest, KeyChange) {
  ApplyKeepsEveryMember(Instance("old", "core", R"(["u1", "u2", "u3"])"));
  ApplyKeepsEveryMember(Instance("renamed", "core", R"(["u1", "u2", "u3"])"));
  // Across two applies a member given up first is off the parent between
  // them: the README's rule. Within one, destroying every instance takes
  // the members off.
  Must({"destroy", std::string("-parallelism=") + GetParam()});
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Parallelism, MembershipMoveTest, ::testing::Values("1", "10"));

// A parent or member spelled in another case names the same object: the
// change is made in place and sends nothing; another member replaces.
TEST_F(MembershipTest, RespelledNamesAreNoReplacement) {
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "s" {
  name = "team"
  user = "u1"
}
resource "freeipa_user_group_membership" "m" {
  name       = "team"
  identifier = "x"
  users      = ["u2"]
}
)");
  Must({"apply"});
  sim->ClearLog();
  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "s" {
  name = "TEAM"
  user = "U1"
}
resource "freeipa_user_group_membership" "m" {
  name       = "Team"
  identifier = "x"
  users      = ["u2"]
}
)");
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 2 changed, 0 destroyed."));
  EXPECT_TRUE(sim->Requests("group_remove_member").empty());
  EXPECT_TRUE(sim->Requests("group_add_member").empty());
  EXPECT_EQ(ws->Attr("freeipa_user_group_membership.s", "user"), freeipa::Json("U1"));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  ws->WriteConfig(R"(
resource "freeipa_user_group_membership" "s" {
  name = "TEAM"
  user = "u3"
}
)");
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(Members(*sim, "team", &freeipa::Group::MemberUser), ElementsAre("u3"));
}

}  // namespace
}  // namespace brackenfold::e2e
