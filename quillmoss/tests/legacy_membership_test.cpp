// The legacy memberships end to end, one case per membership row. Every
// case starts from the same server: the parents and members below, made
// through the administrator's client.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;

// The names a parent lists under one member attribute; a failed show
// answers its error, so that a comparison shows it.
template <class R, class A, class O, class T>
Names Listed(const Sim& sim, R (freeipa::Client::*show)(const A*, const O*) const,
             freeipa::OptionalTexts T::*field, const std::string& parent) {
  A args{.Cn = parent};
  auto shown = ((*sim.Admin()).*show)(&args, nullptr);
  if (!shown.ok()) return {"<" + shown.status().ToString() + ">"};
  return (shown->Result.*field).value_or(Names{});
}

// Takes one member out of a parent behind Terraform's back.
template <class R, class A, class O>
void Take(const Sim& sim, R (freeipa::Client::*remove)(const A*, const O*) const, std::optional<Names> O::*field,
          const std::string& parent, const std::string& member) {
  A args{.Cn = parent};
  O opt;
  opt.*field = Names{member};
  auto removed = ((*sim.Admin()).*remove)(&args, &opt);
  ASSERT_TRUE(removed.ok()) << removed.status().ToString();
}

struct Row {
  const char* type;
  const char* parent;
  const char* attribute;
  const char* code;
  const char* member;
  const char* other;  // a second member of the same kind
  std::function<Names(const Sim&, const std::string& parent)> listed;
  std::function<void(const Sim&, const std::string& parent, const std::string& member)> take;
  // A member FreeIPA refuses; null where it keeps unknown names as external
  // members instead.
  const char* refused_attribute = nullptr;
  const char* refused_member = nullptr;
};

#define LISTED(show, field) \
  [](const Sim& s, const std::string& p) { return Listed(s, &freeipa::Client::show, &freeipa::field, p); }
#define TAKE(remove, field)                                           \
  [](const Sim& s, const std::string& p, const std::string& m) {      \
    Take(s, &freeipa::Client::remove, &freeipa::field, p, m);         \
  }

const Row kRows[] = {
    {"freeipa_user_group_membership", "editors", "user", "u", "admin", "jdoe", LISTED(GroupShow, Group::MemberUser),
     TAKE(GroupRemoveMember, GroupRemoveMemberOptionalArgs::User), "user", "nosuchuser"},
    {"freeipa_host_hostgroup_membership", "webservers", "host", "h", "web1.example.test", "web2.example.test",
     LISTED(HostgroupShow, Hostgroup::MemberHost), TAKE(HostgroupRemoveMember, HostgroupRemoveMemberOptionalArgs::Host),
     "host", "nosuch.example.test"},
    {"freeipa_sudo_cmdgroup_membership", "pagers", "sudocmd", "sc", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudocmdgroupShow, Sudocmdgroup::MemberSudocmd),
     TAKE(SudocmdgroupRemoveMember, SudocmdgroupRemoveMemberOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    {"freeipa_hbac_policy_host_membership", "ops", "host", "h", "web1.example.test", "web2.example.test",
     LISTED(HbacruleShow, Hbacrule::MemberhostHost), TAKE(HbacruleRemoveHost, HbacruleRemoveHostOptionalArgs::Host),
     "host", "nosuch.example.test"},
    {"freeipa_hbac_policy_service_membership", "ops", "service", "s", "sshd", "ftp",
     LISTED(HbacruleShow, Hbacrule::MemberserviceHbacsvc),
     TAKE(HbacruleRemoveService, HbacruleRemoveServiceOptionalArgs::Hbacsvc), "service", "nosuchservice"},
    {"freeipa_hbac_policy_user_membership", "ops", "user", "u", "admin", "jdoe",
     LISTED(HbacruleShow, Hbacrule::MemberuserUser), TAKE(HbacruleRemoveUser, HbacruleRemoveUserOptionalArgs::User),
     "user", "nosuchuser"},
    {"freeipa_sudo_rule_allowcmd_membership", "ops", "sudocmd", "srac", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudoruleShow, Sudorule::MemberallowcmdSudocmd),
     TAKE(SudoruleRemoveAllowCommand, SudoruleRemoveAllowCommandOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    {"freeipa_sudo_rule_denycmd_membership", "ops", "sudocmd", "srdc", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudoruleShow, Sudorule::MemberdenycmdSudocmd),
     TAKE(SudoruleRemoveDenyCommand, SudoruleRemoveDenyCommandOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    // Unknown hosts and users become external members of a sudo rule; an
    // unknown group is refused.
    {"freeipa_sudo_rule_host_membership", "ops", "host", "srh", "web1.example.test", "web2.example.test",
     LISTED(SudoruleShow, Sudorule::MemberhostHost), TAKE(SudoruleRemoveHost, SudoruleRemoveHostOptionalArgs::Host),
     "hostgroup", "nosuchgroup"},
    {"freeipa_sudo_rule_user_membership", "ops", "user", "sru", "admin", "jdoe",
     LISTED(SudoruleShow, Sudorule::MemberuserUser), TAKE(SudoruleRemoveUser, SudoruleRemoveUserOptionalArgs::User),
     "group", "nosuchgroup"},
    {"freeipa_sudo_rule_runasuser_membership", "ops", "runasuser", "srrau", "admin", "jdoe",
     LISTED(SudoruleShow, Sudorule::IpasudorunasUser),
     TAKE(SudoruleRemoveRunasuser, SudoruleRemoveRunasuserOptionalArgs::User)},
    {"freeipa_sudo_rule_runasgroup_membership", "ops", "runasgroup", "srraug", "editors", "admins",
     LISTED(SudoruleShow, Sudorule::IpasudorunasgroupGroup),
     TAKE(SudoruleRemoveRunasgroup, SudoruleRemoveRunasgroupOptionalArgs::Group)},
};

#undef LISTED
#undef TAKE

// The parents and members every row draws on, besides what a new server
// holds (the "admin" user, the "editors" and "admins" groups, the "sshd"
// and "ftp" HBAC services).
void SeedServer(const Sim& sim) {
  auto must = [](const freeipa::Status& status) { ASSERT_TRUE(status.ok()) << status.ToString(); };
  const auto& admin = *sim.Admin();
  freeipa::UserAddArgs user{.Givenname = "John", .Sn = "Doe"};
  freeipa::UserAddOptionalArgs user_opt{.UID = "jdoe"};
  must(admin.UserAdd(&user, &user_opt).status());
  for (const char* fqdn : {"web1.example.test", "web2.example.test"}) {
    freeipa::HostAddArgs host{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs host_opt{.Force = true};
    must(admin.HostAdd(&host, &host_opt).status());
  }
  for (const char* command : {"/usr/bin/less", "/usr/bin/more"}) {
    freeipa::SudocmdAddArgs cmd{.Sudocmd = command};
    must(admin.SudocmdAdd(&cmd, nullptr).status());
  }
  freeipa::HostgroupAddArgs hostgroup{.Cn = "webservers"};
  must(admin.HostgroupAdd(&hostgroup, nullptr).status());
  freeipa::SudocmdgroupAddArgs cmdgroup{.Cn = "pagers"};
  must(admin.SudocmdgroupAdd(&cmdgroup, nullptr).status());
  freeipa::SudoruleAddArgs sudorule{.Cn = "ops"};
  must(admin.SudoruleAdd(&sudorule, nullptr).status());
  freeipa::HbacruleAddArgs hbacrule{.Cn = "ops"};
  must(admin.HbacruleAdd(&hbacrule, nullptr).status());
}

class LegacyMembershipTest : public SimTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) SeedServer(*sim);
  }

  std::string Address() const { return std::string(GetParam().type) + ".m"; }
  Names Listed() const { return GetParam().listed(*sim, GetParam().parent); }
  void Configure(const std::string& attribute, const std::string& member) {
    const Row& r = GetParam();
    ws->WriteConfig(std::string("resource \"") + r.type + "\" \"m\" {\n  name = \"" + r.parent + "\"\n  " +
                    attribute + " = \"" + member + "\"\n}\n");
  }
};

TEST_P(LegacyMembershipTest, LifeCycle) {
  const Row& r = GetParam();
  Configure(r.attribute, r.member);
  Must({"apply"});
  EXPECT_THAT(Listed(), Contains(r.member));
  EXPECT_EQ(ws->Attr(Address(), "id"), freeipa::Json(std::string(r.parent) + "/" + r.code + "/" + r.member));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));

  // Another member replaces the membership.
  Configure(r.attribute, r.other);
  EXPECT_THAT(Must({"apply"}).out, HasSubstr("1 added, 0 changed, 1 destroyed."));
  EXPECT_THAT(Listed(), Contains(r.other));
  EXPECT_THAT(Listed(), Not(Contains(r.member)));

  // Taken out on the server: the plan puts it back.
  r.take(*sim, r.parent, r.other);
  HostRun drifted = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(drifted.code, 2) << drifted.Text();
  EXPECT_THAT(drifted.out, HasSubstr("1 to add, 0 to change, 0 to destroy"));
  Must({"apply"});
  EXPECT_THAT(Listed(), Contains(r.other));

  Must({"destroy"});
  EXPECT_THAT(Listed(), Not(Contains(r.other)));
  EXPECT_FALSE(ws->InState(Address()));

  // Destroying a membership already gone from the server succeeds.
  Must({"apply"});
  r.take(*sim, r.parent, r.other);
  Must({"destroy", "-refresh=false"});
  EXPECT_FALSE(ws->InState(Address()));
}

TEST_P(LegacyMembershipTest, ImportThenPlanReplacesNothing) {
  const Row& r = GetParam();
  Configure(r.attribute, r.member);
  Must({"apply"});
  const auto id = ws->Attr(Address(), "id");
  ASSERT_TRUE(id.has_value());

  // Forget the membership, then take it back by its identifier.
  std::filesystem::remove(ws->Path("state.json"));
  Must({"import", Address(), id->as_string()});
  EXPECT_EQ(ws->Attr(Address(), "name"), freeipa::Json(r.parent));
  HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
  EXPECT_THAT(plan.out, Not(HasSubstr("must be replaced"))) << plan.Text();
  EXPECT_EQ(plan.code, 0) << plan.Text();
}

TEST_P(LegacyMembershipTest, RefusedMemberFailsTheCreate) {
  const Row& r = GetParam();
  if (r.refused_attribute == nullptr) GTEST_SKIP() << "FreeIPA keeps unknown names as external members";
  Configure(r.refused_attribute, r.refused_member);
  HostRun refused = MustFail({"apply"});
  EXPECT_THAT(refused.out + refused.err, HasSubstr(r.refused_member));
  // Nothing was recorded, so the next apply tries again rather than
  // believing the member is there.
  EXPECT_FALSE(ws->InState(Address()) && !ws->Tainted(Address()));
}

INSTANTIATE_TEST_SUITE_P(Rows, LegacyMembershipTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.type).substr(8); });

}  // namespace
}  // namespace quillmoss::e2e
