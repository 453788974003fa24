#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold::hosttest {
namespace {

using Texts = std::vector<std::string>;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kA = "a.example.test";
constexpr const char* kB = "b.example.test";
constexpr const char* kC = "c.example.test";

class HostGroupMembershipTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    member_ = std::make_unique<ResourceDriver>(NewHostGroupMembershipResource(), admin());
    for (const char* fqdn : {kA, kB, kC}) {
      freeipa::HostAddArgs args{.Fqdn = fqdn};
      freeipa::HostAddOptionalArgs opt;
      opt.Force = true;
      ASSERT_TRUE(admin()->HostAdd(&args, &opt).ok());
    }
    for (const char* name : {"web", "db"}) {
      freeipa::HostgroupAddArgs args{.Cn = name};
      ASSERT_TRUE(admin()->HostgroupAdd(&args).ok());
    }
  }

  // The group's direct hosts and host groups as the server holds them.
  std::pair<std::vector<std::string>, std::vector<std::string>> Members(const std::string& group) {
    freeipa::HostgroupShowArgs args{.Cn = group};
    auto res = admin()->HostgroupShow(&args);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    if (!res.ok()) return {};
    return {res->Result.MemberHost.value_or(Texts{}), res->Result.MemberHostgroup.value_or(Texts{})};
  }

  void AddOnServer(const std::vector<std::string>& hosts) {
    freeipa::HostgroupAddMemberArgs args{.Cn = "web"};
    freeipa::HostgroupAddMemberOptionalArgs opt;
    opt.Host = hosts;
    ASSERT_TRUE(admin()->HostgroupAddMember(&args, &opt).ok());
  }

  std::unique_ptr<ResourceDriver> member_;
};

TEST_F(HostGroupMembershipTest, ValidatorsAllowOneFormOnly) {
  struct Case {
    const char* name;
    Attrs config;
    const char* error;  // summary, or null
  };
  const Case cases[] = {
      {"single host", {{"host", S(kA)}}, nullptr},
      {"both lists", {{"hosts", L({kA})}, {"hostgroups", L({"db"})}}, nullptr},
      {"host and hosts", {{"host", S(kA)}, {"hosts", L({kB})}}, "Invalid Attribute Combination"},
      {"host and hostgroup", {{"host", S(kA)}, {"hostgroup", S("db")}}, "Invalid Attribute Combination"},
      {"hostgroup and hostgroups", {{"hostgroup", S("db")}, {"hostgroups", L({})}}, "Invalid Attribute Combination"},
      {"no member", {}, "Missing Attribute Configuration"},
  };
  for (const auto& c : cases) {
    Attrs config = c.config;
    config.emplace("name", S("web"));
    tf::Diagnostics diags = member_->Validate(config);
    if (c.error == nullptr) {
      EXPECT_TRUE(diags.empty()) << c.name;
    } else {
      ASSERT_EQ(diags.size(), 1u) << c.name;
      EXPECT_EQ(diags[0].summary, c.error) << c.name;
    }
  }
}

TEST_F(HostGroupMembershipTest, SingleFormLifecycle) {
  Outcome created = member_->Create({{"name", S("web")}, {"hostgroup", S("db")}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  EXPECT_EQ(created.Text("id"), "\"web/hg/db\"");
  EXPECT_EQ(Members("web").second, Texts{"db"});
  EXPECT_EQ(member_->Read(created.state).state, created.state);

  // Imported by its identifier: the read fills what names it.
  Outcome imported = member_->Read(member_->Import("web/hg/db").state);
  EXPECT_EQ(imported.Text("name"), "\"web\"");
  EXPECT_EQ(imported.Text("hostgroup"), "\"db\"");

  ASSERT_TRUE(member_->Delete(created.state).diags.empty());
  EXPECT_TRUE(Members("web").second.empty());
  // The member is gone, so is the resource; the group gone, the delete
  // still succeeds.
  EXPECT_TRUE(member_->Read(created.state).state.is_null());
  freeipa::HostgroupDelArgs del{.Cn = {"web"}};
  ASSERT_TRUE(admin()->HostgroupDel(&del).ok());
  EXPECT_TRUE(member_->Read(created.state).state.is_null());
  Outcome deleted = member_->Delete(created.state);
  EXPECT_TRUE(deleted.diags.empty()) << testing::PrintToString(deleted.Lines());
}

TEST_F(HostGroupMembershipTest, CreateRefusals) {
  // Self-membership is refused before anything is sent.
  Outcome self = member_->Create({{"name", S("web")}, {"hostgroups", L({"db", "web"})}});
  EXPECT_THAT(self.Lines(),
              ElementsAre("Client Error: Error creating freeipa hostgroup membership: web cannot be membership of itself"));
  EXPECT_TRUE(sim().Requests("hostgroup_add_member").empty());

  // Every member refused: nothing was added, nothing is stored.
  Outcome none = member_->Create({{"name", S("web")}, {"host", S("ghost.example.test")}});
  ASSERT_EQ(none.diags.size(), 1u);
  EXPECT_THAT(none.diags[0].detail, HasSubstr("{ghost.example.test no such entry}"));
  EXPECT_TRUE(none.state.is_null());

  // Some refused: the error is reported and the state holds what went in,
  // so that a destroy takes it out again.
  Outcome partial = member_->Create({{"name", S("web")},
                                     {"identifier", S("x")},
                                     {"hosts", L({kA, "ghost.example.test", kB})},
                                     {"hostgroups", L({"db"})}});
  ASSERT_EQ(partial.diags.size(), 1u);
  EXPECT_EQ(partial.diags[0].summary, "Client Error");
  EXPECT_THAT(partial.diags[0].detail, HasSubstr("Error creating freeipa hostgroup membership: map[member:"));
  EXPECT_EQ(partial.Text("id"), "\"web/m/x\"");
  EXPECT_EQ(partial.Text("hosts"), R"(["a.example.test","b.example.test"])");
  EXPECT_EQ(partial.Text("hostgroups"), R"(["db"])");
  ASSERT_TRUE(member_->Delete(partial.state).diags.empty());
  EXPECT_EQ(Members("web"), (std::pair<Texts, Texts>{}));
}

TEST_F(HostGroupMembershipTest, AlreadyAMemberCountsAsAdded) {
  AddOnServer({kA, kB});
  // The single form and the list form alike: what the configuration asks
  // for is there, so nothing fails and the state records it.
  Outcome single = member_->Create({{"name", S("web")}, {"host", S(kA)}});
  EXPECT_FALSE(single.diags.has_error()) << testing::PrintToString(single.Lines());
  EXPECT_EQ(single.Text("id"), "\"web/h/a.example.test\"");

  Outcome list = member_->Create({{"name", S("web")}, {"identifier", S("x")}, {"hosts", L({kB})}});
  EXPECT_FALSE(list.diags.has_error()) << testing::PrintToString(list.Lines());
  Outcome updated = member_->Update(list.state.with_attribute("hosts", L({kA, kB, kC})), list.state);
  EXPECT_FALSE(updated.diags.has_error()) << testing::PrintToString(updated.Lines());
  EXPECT_EQ(updated.Text("hosts"), R"(["a.example.test","b.example.test","c.example.test"])");

  // Any other refusal still fails, naming the member and FreeIPA's reason.
  Outcome refused = member_->Update(updated.state.with_attribute("hosts", L({kA, kB, kC, "ghost.example.test"})),
                                    updated.state);
  ASSERT_EQ(refused.diags.size(), 1u);
  EXPECT_THAT(refused.diags[0].detail, HasSubstr("{ghost.example.test no such entry}"));
  EXPECT_THAT(refused.diags[0].detail, Not(HasSubstr("already a member")));
}

TEST_F(HostGroupMembershipTest, ListFormUpdateAddsAndRemovesTheDifference) {
  Outcome created = member_->Create({{"name", S("web")}, {"hosts", L({kA, kB})}});
  ASSERT_FALSE(created.diags.has_error());
  EXPECT_EQ(created.Text("id"), "\"web/m/\"");
  sim().ClearLog();

  Outcome updated = member_->Update(created.state.with_attribute("hosts", L({kB, kC})), created.state);
  ASSERT_FALSE(updated.diags.has_error()) << testing::PrintToString(updated.Lines());
  auto adds = sim().Requests("hostgroup_add_member");
  auto removes = sim().Requests("hostgroup_remove_member");
  ASSERT_EQ(adds.size(), 1u);
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(sim().LastOptions("hostgroup_add_member").as_object().at("host"),
            freeipa::Json(freeipa::Json::Array{freeipa::Json(kC)}));
  EXPECT_EQ(sim().LastOptions("hostgroup_remove_member").as_object().at("host"),
            freeipa::Json(freeipa::Json::Array{freeipa::Json(kA)}));
  EXPECT_FALSE(sim().LastOptions("hostgroup_add_member").as_object().count("hostgroup"));
  EXPECT_EQ(Members("web").first, (Texts{kB, kC}));
  EXPECT_EQ(updated.Text("hosts"), R"(["b.example.test","c.example.test"])");
}

TEST_F(HostGroupMembershipTest, UpdateThatFailsPartWayRecordsWhatTheServerHolds) {
  Outcome created = member_->Create({{"name", S("web")}, {"hosts", L({kA, kB})}});
  ASSERT_FALSE(created.diags.has_error());

  // The remove fails, and so does the one sent again once the show after
  // it finds a still held: a is still on the server and in the state, and
  // c is not added while a may be there.
  sim().Fault(R"({"kind": "rpc_status", "status": 500, "method": "hostgroup_remove_member", "count": 2})");
  Outcome failed = member_->Update(created.state.with_attribute("hosts", L({kB, kC})), created.state);
  EXPECT_THAT(failed.Lines(), ElementsAre("Client Error: Error removing freeipa hostgroup membership: unexpected "
                                          "http status code: 500",
                                          HasSubstr("[c.example.test] not added to web")));
  EXPECT_EQ(failed.Text("hosts"), R"(["b.example.test","a.example.test"])");
  EXPECT_EQ(sim().Requests("hostgroup_remove_member").size(), 2u);

  // A refused add: the others are recorded.
  Outcome refused = member_->Update(failed.state.with_attribute("hosts", L({kA, kB, kC, "ghost.example.test"})),
                                    failed.state);
  ASSERT_TRUE(refused.diags.has_error());
  EXPECT_THAT(refused.diags[0].detail, HasSubstr("ghost.example.test no such entry"));
  EXPECT_EQ(refused.Text("hosts"), R"(["a.example.test","b.example.test","c.example.test"])");
}

TEST_F(HostGroupMembershipTest, ReadFollowsTheServer) {
  Outcome created = member_->Create({{"name", S("web")}, {"identifier", S("x")}, {"hosts", L({kA, kB})}});
  ASSERT_FALSE(created.diags.has_error());
  AddOnServer({kC});  // someone else's member

  freeipa::HostgroupRemoveMemberArgs args{.Cn = "web"};
  freeipa::HostgroupRemoveMemberOptionalArgs opt;
  opt.Host = Texts{kA};
  ASSERT_TRUE(admin()->HostgroupRemoveMember(&args, &opt).ok());
  Outcome read = member_->Read(created.state);
  EXPECT_EQ(read.Text("hosts"), R"(["b.example.test"])");

  // Import names the instance and adopts none of the group's members.
  Outcome imported = member_->Read(member_->Import("web/m/x").state);
  EXPECT_EQ(imported.Text("name"), "\"web\"");
  EXPECT_EQ(imported.Text("identifier"), "\"x\"");
  EXPECT_EQ(imported.Text("hosts"), "<null>");
  EXPECT_EQ(imported.Text("hostgroups"), "<null>");

  // A group left without members drops the list form.
  opt.Host = Texts{kB, kC};
  ASSERT_TRUE(admin()->HostgroupRemoveMember(&args, &opt).ok());
  EXPECT_TRUE(member_->Read(created.state).state.is_null());
}

TEST_F(HostGroupMembershipTest, MalformedIdentifiersSendNothing) {
  AddOnServer({kA});
  // A code of another membership type, a missing part, a host name with
  // "/": the read and the delete fail naming the form, and send nothing.
  for (const char* id : {"web/u/a.example.test", "web/h", "web/h/a.example.test/x"}) {
    sim().ClearLog();
    tf::Value broken = member_->Object({{"id", S(id)}, {"name", S("web")}});
    Outcome read = member_->Read(broken);
    ASSERT_EQ(read.diags.size(), 1u) << id;
    EXPECT_THAT(read.Lines()[0], HasSubstr(std::string("State Error: Unable to parse resource ") + id +
                                           ": unable to determine host group membership ID " + id));
    EXPECT_THAT(read.Lines()[0], HasSubstr("expected <host group name>/<code>/<member or identifier>"));
    Outcome deleted = member_->Delete(broken);
    ASSERT_EQ(deleted.diags.size(), 1u) << id;
    EXPECT_THAT(deleted.Lines()[0], HasSubstr(std::string("Client Error: Error parsing ID of "
                                                          "freeipa_host_hostgroup_membership ") + id));
    EXPECT_TRUE(sim().Requests("hostgroup_show").empty()) << id;
    EXPECT_TRUE(sim().Requests("hostgroup_remove_member").empty()) << id;
    EXPECT_TRUE(member_->Import(id).diags.has_error()) << id;
  }

  // The list form sends no list that names no member (FreeIPA would keep
  // its key, which ipaservers' removal check trips on), and nothing when
  // none names one.
  sim().ClearLog();
  tf::Value empty = member_->Object({{"id", S("web/m/")}, {"name", S("web")}, {"hostgroups", L({})}});
  EXPECT_TRUE(member_->Delete(empty).diags.empty());
  EXPECT_TRUE(sim().Requests("hostgroup_remove_member").empty());
  tf::Value beside =
      member_->Object({{"id", S("web/m/")}, {"name", S("web")}, {"hosts", L({kA})}, {"hostgroups", L({})}});
  EXPECT_TRUE(member_->Delete(beside).diags.empty());
  const freeipa::Json sent = sim().LastOptions("hostgroup_remove_member");
  ASSERT_FALSE(sent.is_null());
  EXPECT_TRUE(sent.as_object().count("host"));
  EXPECT_FALSE(sent.as_object().count("hostgroup"));
  EXPECT_EQ(Members("web"), (std::pair<Texts, Texts>{}));
}

}  // namespace
}  // namespace brackenfold::hosttest
