// The host and host-group data sources.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold::hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs both data sources against one simulated server, through the same admin client that seeds
// it.
class HostDataSourcesTest : public SimTest {
 protected:
  void SetUp() override {
    // Comes first because the drivers below are given the admin client of the base fixture.
    SimTest::SetUp();
    host_ = std::make_unique<DataSourceDriver>(NewHostDataSource(), admin());
    group_ = std::make_unique<DataSourceDriver>(NewHostGroupDataSource(), admin());
  }

  // web1 in "web", which is itself in "all-servers"; "empty" has nobody.
  void Seed() {
    freeipa::HostAddArgs host{.Fqdn = "web1.example.test"};
    freeipa::HostAddOptionalArgs opt;
    opt.Description = "web";
    opt.Random = true;
    // Given in descending order on purpose: the host test expects the same order back, so sorting
    // the list anywhere on the way would show.
    opt.Macaddress = std::vector<std::string>{"AA:00:00:00:00:0B", "AA:00:00:00:00:0A"};
    // Lets the server accept a host name that has no DNS record.
    opt.Force = true;
    ASSERT_TRUE(admin()->HostAdd(&host, &opt).ok());
    for (const char* name : {"web", "all-servers", "empty"}) {
      freeipa::HostgroupAddArgs g{.Cn = name};
      ASSERT_TRUE(admin()->HostgroupAdd(&g).ok());
    }
    // Hosts and groups have to exist before they can be made members, hence the order of the
    // steps.
    freeipa::HostgroupAddMemberArgs web{.Cn = "web"};
    freeipa::HostgroupAddMemberOptionalArgs add_host;
    add_host.Host = std::vector<std::string>{"web1.example.test"};
    ASSERT_TRUE(admin()->HostgroupAddMember(&web, &add_host).ok());
    // This nesting is what gives web1 an indirect membership in all-servers.
    freeipa::HostgroupAddMemberArgs all{.Cn = "all-servers"};
    freeipa::HostgroupAddMemberOptionalArgs add_group;
    add_group.Hostgroup = std::vector<std::string>{"web"};
    ASSERT_TRUE(admin()->HostgroupAddMember(&all, &add_group).ok());
  }

  std::unique_ptr<DataSourceDriver> host_, group_;
};

TEST_F(HostDataSourcesTest, HostAsTheServerHoldsIt) {
  Seed();
  // The lookup ignores case, while name and id keep the spelling of the configuration.
  Outcome read = host_->Read({{"name", S("WEB1.example.test")}});
  ASSERT_FALSE(read.diags.has_error()) << testing::PrintToString(read.Lines());
  EXPECT_EQ(read.Text("name"), "\"WEB1.example.test\"");
  EXPECT_EQ(read.Text("id"), "\"WEB1.example.test\"");
  EXPECT_EQ(read.Text("description"), "\"web\"");
  EXPECT_EQ(read.Text("mac_addresses"), R"(["AA:00:00:00:00:0B","AA:00:00:00:00:0A"])");
  EXPECT_EQ(read.Text("memberof_hostgroup"), R"(["web"])");
  EXPECT_EQ(read.Text("memberof_indirect_hostgroup"), R"(["all-servers"])");
  // Seed() does not set this one; the value is the server's default.
  EXPECT_EQ(read.Text("krb_preauth"), "true");
  // Null, not an empty list, is how an attribute missing from the record appears.
  EXPECT_EQ(read.Text("user_certificates"), "<null>");
  EXPECT_EQ(read.Text("memberof_sudorule"), "<null>");
  EXPECT_THAT(host_->Log(), HasSubstr("[DEBUG] Read freeipa host Host{"));
}

TEST_F(HostDataSourcesTest, HostGroupAsTheServerHoldsIt) {
  Seed();
  // Unlike the host, a group comes back in the server's spelling: WEB is asked for, and both name
  // and id are web.
  Outcome web = group_->Read({{"name", S("WEB")}});
  ASSERT_FALSE(web.diags.has_error());
  EXPECT_EQ(web.Text("name"), "\"web\"");
  EXPECT_EQ(web.Text("id"), "\"web\"");
  EXPECT_EQ(web.Text("member_host"), R"(["web1.example.test"])");
  EXPECT_EQ(web.Text("memberof_hostgroup"), R"(["all-servers"])");

  Outcome all = group_->Read({{"name", S("all-servers")}});
  // The direct member is the group web; the host inside it shows up only in the indirect list.
  EXPECT_EQ(all.Text("member_hostgroup"), R"(["web"])");
  EXPECT_EQ(all.Text("member_indirect_host"), R"(["web1.example.test"])");

  // A group without members or description still reads without error, with nulls in those places.
  Outcome empty = group_->Read({{"name", S("empty")}});
  ASSERT_FALSE(empty.diags.has_error());
  EXPECT_EQ(empty.Text("member_host"), "<null>");
  EXPECT_EQ(empty.Text("member_hostgroup"), "<null>");
  EXPECT_EQ(empty.Text("description"), "<null>");
}

// ElementsAre with a single element also proves that no second diagnostic follows the first.
TEST_F(HostDataSourcesTest, MissingObjectsAreOneClientErrorWithTheServersText) {
  Outcome host = host_->Read({{"name", S("ghost.example.test")}});
  EXPECT_THAT(host.Lines(), ElementsAre("Client Error: NotFound (4001): ghost.example.test: host not found"));
  Outcome group = group_->Read({{"name", S("ghost")}});
  EXPECT_THAT(group.Lines(), ElementsAre("Client Error: NotFound (4001): ghost: host group not found"));
}

}  // namespace
}  // namespace brackenfold::hosttest
