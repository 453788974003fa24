/*
 * Runs the host group resource against a simulated FreeIPA server and checks both what Terraform
 * would see and what the server was told. The tests start from a create and feed the state it
 * returns into later reads, updates and deletes, so a test can also replay an outdated state on
 * purpose. The admin client looks at or changes the server past the resource, while the
 * simulator's request log and injected faults cover what no state shows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold::hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class HostGroupResourceTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    group_ = std::make_unique<ResourceDriver>(NewHostGroupResource(), admin());
  }
  // Asks the server itself, not the resource's state. A failed lookup also returns nullopt but
  // fails the test through EXPECT, the ASSERT macros being unusable in a function that returns a
  // value.
  std::optional<std::string> ServerDescription(const std::string& name) {
    freeipa::HostgroupShowArgs args{.Cn = name};
    auto res = admin()->HostgroupShow(&args);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    return res.ok() ? res->Result.Description : std::nullopt;
  }
  std::unique_ptr<ResourceDriver> group_;
};

TEST_F(HostGroupResourceTest, NameInAnotherCaseDoesNotReplaceTheGroup) {
  Outcome created = group_->Create({{"name", S("WebServers")}, {"description", S("web")}});
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  EXPECT_EQ(created.Text("id"), "\"WebServers\"");
  EXPECT_THAT(group_->LogLines(), testing::Contains(HasSubstr("created a host group resource")));

  // The server keeps "webservers"; a read that took it would make every
  // plan replace the group, members and all.
  Outcome read = group_->Read(created.state);
  ASSERT_FALSE(read.diags.has_error());
  EXPECT_EQ(read.Text("name"), "\"WebServers\"");
  EXPECT_EQ(read.Text("id"), "\"WebServers\"");

  // After an import the name and the description come from the server.
  Outcome import = group_->Import("WEBSERVERS");
  // The private state carries the import mark; together with the null name it makes this the first
  // read after the import.
  Outcome imported = group_->Read(import.state, import.private_state);
  ASSERT_FALSE(imported.diags.has_error());
  EXPECT_EQ(imported.Text("name"), "\"webservers\"");
  EXPECT_EQ(imported.Text("id"), "\"WEBSERVERS\"");
  EXPECT_EQ(imported.Text("description"), "\"web\"");
}

TEST_F(HostGroupResourceTest, DescriptionChangesAndItsRemovalClearsTheServer) {
  Outcome created = group_->Create({{"name", S("web")}, {"description", S("old")}});
  ASSERT_FALSE(created.diags.has_error());

  // The first argument is the plan, the second the prior state; altering one attribute of the
  // state leaves name and id equal in both.
  Outcome changed = group_->Update(created.state.with_attribute("description", S("new")), created.state);
  ASSERT_FALSE(changed.diags.has_error());
  EXPECT_EQ(ServerDescription("web"), "new");

  Outcome removed =
      group_->Update(changed.state.with_attribute("description", tf::Value::Null(tf::Type::String())), changed.state);
  ASSERT_FALSE(removed.diags.has_error()) << testing::PrintToString(removed.Lines());
  // The null in the plan has to go out as an empty string, since an option left out would leave
  // "new" on the server.
  EXPECT_EQ(sim().LastOptions("hostgroup_mod").as_object().at("description"), freeipa::Json(""));
  EXPECT_EQ(ServerDescription("web"), std::nullopt);
  EXPECT_EQ(removed.Text("description"), "<null>");

  // Nothing left to change: no modify goes out.
  sim().ClearLog();
  Outcome same = group_->Update(removed.state, removed.state);
  EXPECT_TRUE(same.diags.empty());
  EXPECT_TRUE(sim().Requests("hostgroup_mod").empty());

  // A description cleared outside Terraform and then removed from the
  // configuration: the server's EmptyModlist is only a warning.
  Outcome again =
      group_->Update(changed.state.with_attribute("description", tf::Value::Null(tf::Type::String())), changed.state);
  // changed.state still holds "new" though the server has no description, so an empty one is sent
  // and finds nothing to change.
  ASSERT_EQ(again.diags.size(), 1u);
  EXPECT_EQ(again.diags[0].summary, "Client Warning");
  EXPECT_FALSE(again.diags.has_error());
}

TEST_F(HostGroupResourceTest, Failures) {
  Outcome created = group_->Create({{"name", S("web")}});
  ASSERT_FALSE(created.diags.has_error());

  Outcome duplicate = group_->Create({{"name", S("web")}});
  ASSERT_EQ(duplicate.diags.size(), 1u);
  EXPECT_THAT(duplicate.diags[0].detail, HasSubstr("Error creating freeipa host group: DuplicateEntry (4002)"));
  // State kept here would let a later destroy delete a group that this create never made.
  EXPECT_TRUE(duplicate.state.is_null());

  // A read that fails says so, never that the group is gone, and keeps it.
  // Answered 401 after each renewed login, the session could not be renewed.
  const struct {
    // The 401 row needs a count of 3: the first request and one more after each of the 2 new
    // logins.
    const char* fault;
    const char* line;
  } reads[] = {
      {R"({"kind": "rpc_status", "status": 503, "method": "hostgroup_show"})",
       "Client Error: Error reading freeipa hostgroup web: unexpected http status code: 503"},
      {R"({"kind": "rpc_status", "status": 401, "count": 3, "method": "hostgroup_show"})",
       "Client Error: Error reading freeipa hostgroup web: the session could not be renewed: the request was "
       "refused (HTTP 401) again after each of 2 new logins, so it did not run"},
  };
  for (const auto& r : reads) {
    sim().Fault(r.fault);
    Outcome read = group_->Read(created.state);
    EXPECT_THAT(read.Lines(), ElementsAre(r.line));
    EXPECT_EQ(read.state, created.state);
  }

  sim().Fault(R"({"kind": "rpc_status", "status": 503, "method": "hostgroup_mod"})");
  Outcome update = group_->Update(created.state.with_attribute("description", S("x")), created.state);
  EXPECT_THAT(update.Lines(), ElementsAre("Client Error: Error update freeipa group web: unexpected http status code: 503"));
  EXPECT_EQ(update.state, created.state);
}

TEST_F(HostGroupResourceTest, GroupGoneOnTheServer) {
  Outcome created = group_->Create({{"name", S("web")}});
  ASSERT_FALSE(created.diags.has_error());
  freeipa::HostgroupDelArgs args{.Cn = {"web"}};
  ASSERT_TRUE(admin()->HostgroupDel(&args).ok());

  Outcome read = group_->Read(created.state);
  // Empty diagnostics and a null state belong together: the loss is no error, and Terraform will
  // plan a new group.
  EXPECT_TRUE(read.diags.empty());
  EXPECT_TRUE(read.state.is_null());
  // The state from before the loss is used on purpose: the server answers not found, which counts
  // as deleted.
  Outcome deleted = group_->Delete(created.state);
  EXPECT_TRUE(deleted.diags.empty()) << testing::PrintToString(deleted.Lines());
}

}  // namespace
}  // namespace brackenfold::hosttest
