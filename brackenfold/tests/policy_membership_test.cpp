// The memberships of HBAC policies, sudo rules and sudo command groups end
// to end: one scenario set, run for every type from a table.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

#include "brackenfold/tests/e2e_kit.h"

namespace brackenfold::e2e {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Texts = std::vector<std::string>;
using freeipa::Client;

using HeldFn = std::function<Texts(const Sim&, const std::string& parent)>;
using TakeOffFn = std::function<void(const Sim&, const std::string& parent, const std::string& member)>;

// What the parent lists of one kind, read with its show command.
template <class A, class O, class R, class E>
HeldFn Held(freeipa::Result<R> (Client::*show)(const A*, const O*) const, freeipa::OptionalTexts E::*list) {
  return [=](const Sim& sim, const std::string& parent) {
    A args;
    args.Cn = parent;
    O opt;
    auto res = (sim.Admin().get()->*show)(&args, &opt);
    EXPECT_TRUE(res.ok()) << res.status().ToString();
    return res.ok() && res->Result.*list ? (res->Result.*list)->ToVector() : Texts{};
  };
}

// Takes one member of one kind off the parent, outside Terraform.
template <class A, class O, class R>
TakeOffFn TakeOff(freeipa::Result<R> (Client::*remove)(const A*, const O*) const, std::optional<Texts> O::*key) {
  return [=](const Sim& sim, const std::string& parent, const std::string& member) {
    A args;
    args.Cn = parent;
    O opt;
    opt.*key = Texts{member};
    auto res = (sim.Admin().get()->*remove)(&args, &opt);
    ASSERT_TRUE(res.ok()) << res.status().ToString();
    ASSERT_EQ(res->Completed, 1) << res->String();
  };
}

struct Kind {
  std::string single, list, code;
  std::string a, b;  // two members that exist on the server
  HeldFn held;
  TakeOffFn take_off;
  std::string respelled = {};  // `a` as FreeIPA also finds it; empty: none
};

struct Row {
  std::string type, parent, list_code;
  std::vector<Kind> kinds;
  std::string refused;   // a name FreeIPA refuses in the last kind; empty: none is refused
  std::string external;  // a name the rule keeps as an external member of the first kind
};

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.type; }

constexpr auto kHbacShow = &Client::HbacruleShow;
constexpr auto kSudoShow = &Client::SudoruleShow;

std::vector<Row> Rows() {
  using namespace freeipa;
  return {
      {"freeipa_hbac_policy_user_membership", "allow_web", "mu",
       {{"user", "users", "u", "u1", "u2", Held(kHbacShow, &Hbacrule::MemberuserUser),
         TakeOff(&Client::HbacruleRemoveUser, &HbacruleRemoveUserOptionalArgs::User), "U1"},
        {"group", "groups", "g", "g1", "g2", Held(kHbacShow, &Hbacrule::MemberuserGroup),
         TakeOff(&Client::HbacruleRemoveUser, &HbacruleRemoveUserOptionalArgs::Group)}},
       "nogroup", ""},
      {"freeipa_hbac_policy_host_membership", "allow_web", "mh",
       {{"host", "hosts", "h", "h1.example.test", "h2.example.test", Held(kHbacShow, &Hbacrule::MemberhostHost),
         TakeOff(&Client::HbacruleRemoveHost, &HbacruleRemoveHostOptionalArgs::Host), "h1"},
        {"hostgroup", "hostgroups", "hg", "hg1", "hg2", Held(kHbacShow, &Hbacrule::MemberhostHostgroup),
         TakeOff(&Client::HbacruleRemoveHost, &HbacruleRemoveHostOptionalArgs::Hostgroup)}},
       "nohg", ""},
      {"freeipa_hbac_policy_service_membership", "allow_web", "ms",
       {{"service", "services", "s", "sshd", "ftp", Held(kHbacShow, &Hbacrule::MemberserviceHbacsvc),
         TakeOff(&Client::HbacruleRemoveService, &HbacruleRemoveServiceOptionalArgs::Hbacsvc)},
        {"servicegroup", "servicegroups", "sg", "Sudo", "ftp", Held(kHbacShow, &Hbacrule::MemberserviceHbacsvcgroup),
         TakeOff(&Client::HbacruleRemoveService, &HbacruleRemoveServiceOptionalArgs::Hbacsvcgroup), "sudo"}},
       "nosvcgroup", ""},
      {"freeipa_sudo_cmdgroup_membership", "tools", "msc",
       {{"sudocmd", "sudocmds", "sc", "/bin/cat", "/usr/bin/less",
         Held(&Client::SudocmdgroupShow, &Sudocmdgroup::MemberSudocmd),
         TakeOff(&Client::SudocmdgroupRemoveMember, &SudocmdgroupRemoveMemberOptionalArgs::Sudocmd)}},
       "/bin/none", ""},
      {"freeipa_sudo_rule_allowcmd_membership", "ops", "msrac",
       {{"sudocmd", "sudocmds", "srac", "/bin/cat", "/usr/bin/less", Held(kSudoShow, &Sudorule::MemberallowcmdSudocmd),
         TakeOff(&Client::SudoruleRemoveAllowCommand, &SudoruleRemoveAllowCommandOptionalArgs::Sudocmd)},
        {"sudocmd_group", "sudocmd_groups", "sracg", "tools", "viewers",
         Held(kSudoShow, &Sudorule::MemberallowcmdSudocmdgroup),
         TakeOff(&Client::SudoruleRemoveAllowCommand, &SudoruleRemoveAllowCommandOptionalArgs::Sudocmdgroup), "Tools"}},
       "nocmdgroup", ""},
      {"freeipa_sudo_rule_denycmd_membership", "ops", "msrdc",
       {{"sudocmd", "sudocmds", "srdc", "/bin/cat", "/usr/bin/less", Held(kSudoShow, &Sudorule::MemberdenycmdSudocmd),
         TakeOff(&Client::SudoruleRemoveDenyCommand, &SudoruleRemoveDenyCommandOptionalArgs::Sudocmd)},
        {"sudocmd_group", "sudocmd_groups", "srdcg", "tools", "viewers",
         Held(kSudoShow, &Sudorule::MemberdenycmdSudocmdgroup),
         TakeOff(&Client::SudoruleRemoveDenyCommand, &SudoruleRemoveDenyCommandOptionalArgs::Sudocmdgroup)}},
       "nocmdgroup", ""},
      {"freeipa_sudo_rule_host_membership", "ops", "msrh",
       {{"host", "hosts", "srh", "h1.example.test", "h2.example.test", Held(kSudoShow, &Sudorule::MemberhostHost),
         TakeOff(&Client::SudoruleRemoveHost, &SudoruleRemoveHostOptionalArgs::Host), "H1.example.test"},
        {"hostgroup", "hostgroups", "srhg", "hg1", "hg2", Held(kSudoShow, &Sudorule::MemberhostHostgroup),
         TakeOff(&Client::SudoruleRemoveHost, &SudoruleRemoveHostOptionalArgs::Hostgroup)}},
       "nohg", "laptop.local"},
      {"freeipa_sudo_rule_user_membership", "ops", "msru",
       {{"user", "users", "sru", "u1", "u2", Held(kSudoShow, &Sudorule::MemberuserUser),
         TakeOff(&Client::SudoruleRemoveUser, &SudoruleRemoveUserOptionalArgs::User), "U1"},
        {"group", "groups", "srug", "g1", "g2", Held(kSudoShow, &Sudorule::MemberuserGroup),
         TakeOff(&Client::SudoruleRemoveUser, &SudoruleRemoveUserOptionalArgs::Group)}},
       "", "localadmin"},  // an unknown group is an external user too
      {"freeipa_sudo_rule_runasuser_membership", "ops", "msrrau",
       {{"runasuser", "runasusers", "srrau", "u1", "u2", Held(kSudoShow, &Sudorule::IpasudorunasUser),
         TakeOff(&Client::SudoruleRemoveRunasuser, &SudoruleRemoveRunasuserOptionalArgs::User)}},
       "", "postgres"},
      {"freeipa_sudo_rule_runasgroup_membership", "ops", "msrraug",
       {{"runasgroup", "runasgroups", "srraug", "g1", "g2", Held(kSudoShow, &Sudorule::IpasudorunasgroupGroup),
         TakeOff(&Client::SudoruleRemoveRunasgroup, &SudoruleRemoveRunasgroupOptionalArgs::Group), "G1"}},
       "", "wheel"},
  };
}

// Users, groups, hosts, host groups, commands and command groups, and the
// three parents.
void Seed(const Sim& sim) {
  auto admin = sim.Admin();
  for (const char* uid : {"u1", "u2"}) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(admin->UserAdd(&args, &opt).ok());
  }
  for (const char* fqdn : {"h1.example.test", "h2.example.test"}) {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt;
    opt.Force = true;
    ASSERT_TRUE(admin->HostAdd(&args, &opt).ok());
  }
  for (const char* cn : {"g1", "g2"}) {
    freeipa::GroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->GroupAdd(&args).ok());
  }
  for (const char* cn : {"hg1", "hg2"}) {
    freeipa::HostgroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->HostgroupAdd(&args).ok());
  }
  for (const char* cmd : {"/bin/cat", "/usr/bin/less"}) {
    freeipa::SudocmdAddArgs args{.Sudocmd = cmd};
    ASSERT_TRUE(admin->SudocmdAdd(&args).ok());
  }
  for (const char* cn : {"tools", "viewers"}) {
    freeipa::SudocmdgroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(admin->SudocmdgroupAdd(&args).ok());
  }
  freeipa::HbacruleAddArgs hbac{.Cn = "allow_web"};
  ASSERT_TRUE(admin->HbacruleAdd(&hbac).ok());
  freeipa::SudoruleAddArgs sudo{.Cn = "ops"};
  ASSERT_TRUE(admin->SudoruleAdd(&sudo).ok());
}

std::string Quoted(const Texts& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", \"" : "\"") + texts[i] + "\"";
  return out + "]";
}

class PolicyMembershipTest : public SimTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Seed(*sim);
  }
  const Row& row() const { return GetParam(); }
  std::string addr() const { return row().type + ".m"; }

  // A list-form configuration: the lists given, in kind order; an empty
  // entry leaves that list out.
  std::string ListForm(const std::vector<Texts>& lists, const std::string& identifier = "core") const {
    std::string out = "resource \"" + row().type + "\" \"m\" {\n  name = \"" + row().parent +
                      "\"\n  identifier = \"" + identifier + "\"\n";
    for (size_t i = 0; i < lists.size(); ++i) {
      if (!lists[i].empty()) out += "  " + row().kinds[i].list + " = " + Quoted(lists[i]) + "\n";
    }
    return out + "}\n";
  }
  std::string SingleForm(const Kind& kind, const std::string& member) const {
    return "resource \"" + row().type + "\" \"m\" {\n  name = \"" + row().parent + "\"\n  " + kind.single +
           " = \"" + member + "\"\n}\n";
  }
  Texts Held(size_t kind) const { return row().kinds[kind].held(*sim, row().parent); }
  // As if the instances had never been managed: the objects stay.
  void ForgetState() { std::remove(ws->Path("state.json").c_str()); }
  void ExpectNoChanges() {
    HostRun r = Must({"plan", "-detailed-exitcode"});
    EXPECT_THAT(r.out, HasSubstr("No changes.")) << r.Text();
  }
};

TEST_P(PolicyMembershipTest, ListForm) {
  const auto& kinds = row().kinds;
  std::vector<Texts> both;
  for (const auto& k : kinds) both.push_back({k.a, k.b});
  ws->WriteConfig(ListForm(both));
  Must({"apply"});
  EXPECT_EQ(ws->Attr(addr(), "id"), freeipa::Json(row().parent + "/" + row().list_code + "/core"));
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_THAT(Held(i), ElementsAre(kinds[i].a, kinds[i].b));
  ExpectNoChanges();

  // In place: the first list loses a, the others are cleared.
  std::vector<Texts> less(kinds.size());
  less[0] = {kinds[0].b};
  ws->WriteConfig(ListForm(less));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  EXPECT_THAT(Held(0), ElementsAre(kinds[0].b));
  for (size_t i = 1; i < kinds.size(); ++i) EXPECT_THAT(Held(i), IsEmpty()) << kinds[i].list;
  ExpectNoChanges();

  // The last member taken off outside Terraform: the list empties and the
  // next apply adds it again.
  kinds[0].take_off(*sim, row().parent, kinds[0].b);
  Must({"refresh"});
  EXPECT_TRUE(ws->InState(addr()) || row().type == "freeipa_sudo_rule_user_membership");
  r = Must({"apply"});
  EXPECT_THAT(Held(0), ElementsAre(kinds[0].b));
  ExpectNoChanges();

  // Import of the same identifier adopts none of the parent's members: the
  // apply adds the configured ones in place (FreeIPA: already members).
  ws->WriteConfig(ListForm(both));
  Must({"apply"});
  ForgetState();
  Must({"import", addr(), row().parent + "/" + row().list_code + "/core"});
  EXPECT_EQ(ws->Attr(addr(), "identifier"), freeipa::Json("core"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("replace")));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_THAT(Held(i), UnorderedElementsAre(kinds[i].a, kinds[i].b));
  ExpectNoChanges();

  Must({"destroy"});
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_THAT(Held(i), IsEmpty()) << kinds[i].list;
}

TEST_P(PolicyMembershipTest, SingleForm) {
  const Kind& kind = row().kinds.back();
  ws->WriteConfig(SingleForm(kind, kind.a));
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.err, HasSubstr("Warning: Attribute Deprecated"));
  EXPECT_THAT(r.err, HasSubstr("use " + kind.list + " instead"));
  const std::string id_b = row().parent + "/" + kind.code + "/" + kind.b;
  EXPECT_EQ(ws->Attr(addr(), "id"), freeipa::Json(row().parent + "/" + kind.code + "/" + kind.a));

  // Another member replaces the instance.
  ws->WriteConfig(SingleForm(kind, kind.b));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("must be replaced"));
  EXPECT_THAT(Held(row().kinds.size() - 1), ElementsAre(kind.b));
  EXPECT_EQ(ws->Attr(addr(), "id"), freeipa::Json(id_b));

  // Import, whole member (command paths keep their "/"), then no change.
  ForgetState();
  Must({"import", addr(), id_b});
  ExpectNoChanges();

  // The member gone on the server: the instance leaves the state.
  kind.take_off(*sim, row().parent, kind.b);
  Must({"refresh"});
  EXPECT_FALSE(ws->InState(addr()));
  Must({"apply"});
  EXPECT_THAT(Held(row().kinds.size() - 1), ElementsAre(kind.b));
  Must({"destroy"});
  EXPECT_THAT(Held(row().kinds.size() - 1), IsEmpty());
}

TEST_P(PolicyMembershipTest, ConfigurationRefusedBeforePlanning) {
  const Kind& first = row().kinds.front();
  struct Case {
    std::string body, error;
  } cases[] = {
      {first.single + " = \"" + first.a + "\"\n  " + first.list + " = [\"" + first.b + "\"]",
       "These attributes cannot be configured together: [" + first.single + "," + first.list + "]"},
      {"identifier = \"x\"", "At least one of these attributes must be configured"},
  };
  sim->ClearLog();
  for (const auto& c : cases) {
    ws->WriteConfig("resource \"" + row().type + "\" \"m\" {\n  name = \"" + row().parent + "\"\n  " + c.body +
                    "\n}\n");
    HostRun r = MustFail({"plan"});
    EXPECT_THAT(r.err, HasSubstr(c.error)) << c.body;
  }
  for (const auto& req : sim->Requests()) {
    EXPECT_THAT(req.as_object().at("method").as_string(), Not(HasSubstr("_add_"))) << "nothing is added";
  }
}

// A member FreeIPA refuses fails the apply naming it; what went in is
// recorded, and a later apply without it cleans up.
TEST_P(PolicyMembershipTest, RefusedMember) {
  if (row().refused.empty()) GTEST_SKIP() << "every name is taken as an external member";
  const size_t last = row().kinds.size() - 1;
  std::vector<Texts> lists(row().kinds.size());
  lists[last] = {row().kinds[last].a, row().refused};
  ws->WriteConfig(ListForm(lists));
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("{" + row().refused + " no such entry}"));
  EXPECT_TRUE(ws->Tainted(addr()));
  EXPECT_EQ(ws->Attr(addr(), row().kinds[last].list), freeipa::Json(freeipa::Json::Array{row().kinds[last].a}));
  lists[last] = {row().kinds[last].a};
  ws->WriteConfig(ListForm(lists));
  Must({"apply"});
  EXPECT_THAT(Held(last), ElementsAre(row().kinds[last].a));
  ExpectNoChanges();
}

// A name the rule does not know is kept as an external member and read
// back from there; a member added again beside it, which FreeIPA then
// reports as a bare name, counts as present, and so does the external name
// itself sent again beside a new one (kept in lower case).
TEST_P(PolicyMembershipTest, ExternalMembers) {
  if (row().external.empty()) GTEST_SKIP() << "this parent keeps no external members";
  const Kind& kind = row().kinds.front();
  auto instance = [&](const std::string& label, const Texts& members, const std::string& after) {
    return "resource \"" + row().type + "\" \"" + label + "\" {\n  name = \"" + row().parent +
           "\"\n  identifier = \"" + label + "\"\n  " + kind.list + " = " + Quoted(members) +
           "\n  depends_on = [" + row().type + "." + after + "]\n}\n";
  };
  const std::string two = ListForm({{kind.a}}) + instance("other", {kind.a, row().external}, "m");
  ws->WriteConfig(two);
  Must({"apply"});
  EXPECT_EQ(ws->Attr(row().type + ".other", kind.list),
            freeipa::Json(freeipa::Json::Array{kind.a, row().external}));
  ExpectNoChanges();

  ws->WriteConfig(two + instance("third", {row().external, "Mixed"}, "other"));
  Must({"apply"});
  EXPECT_EQ(ws->Attr(row().type + ".third", kind.list), freeipa::Json(freeipa::Json::Array{row().external, "Mixed"}));
  EXPECT_FALSE(ws->Tainted(row().type + ".third"));
  ExpectNoChanges();
  Must({"destroy"});
  EXPECT_THAT(Held(0), IsEmpty());
}

// A member FreeIPA stores under another spelling (letter case, a host's
// short name or final dot) reads back under the configured one, settles,
// and a destroy takes it off the parent.
TEST_P(PolicyMembershipTest, MemberStoredUnderAnotherSpelling) {
  const auto& kinds = row().kinds;
  std::vector<Texts> lists(kinds.size());
  std::optional<size_t> kind;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].respelled.empty()) continue;
    lists[i] = {kinds[i].respelled};
    kind = i;
  }
  if (!kind) GTEST_SKIP() << "names of this kind are case-exact";
  ws->WriteConfig(ListForm(lists));
  Must({"apply"});
  EXPECT_THAT(Held(*kind), ElementsAre(kinds[*kind].a));
  EXPECT_EQ(ws->Attr(addr(), kinds[*kind].list), freeipa::Json(freeipa::Json::Array{kinds[*kind].respelled}));
  ExpectNoChanges();
  Must({"destroy"});
  EXPECT_THAT(Held(*kind), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Types, PolicyMembershipTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.type.substr(8); });

// Every type at once, in one workspace.
class AllPolicyMembershipsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Seed(*sim);
  }
  // Each type's list of its first kind, holding that kind's first member
  // or its second.
  static std::string Config(bool first) {
    std::string out;
    for (const Row& row : Rows()) {
      const Kind& k = row.kinds[0];
      out += "resource \"" + row.type + "\" \"m\" {\n  name = \"" + row.parent + "\"\n  identifier = \"core\"\n  " +
             k.list + " = " + Quoted({first ? k.a : k.b}) + "\n}\n";
    }
    return out;
  }
};

// A member the update takes out that is gone already (taken off by hand
// after the plan, or planned without a refresh) is where the update wants
// it: the update goes through.
TEST_F(AllPolicyMembershipsTest, AMemberTakenOutThatIsGoneAlreadyCountsAsRemoved) {
  ws->WriteConfig(Config(true));
  Must({"apply"});
  for (const Row& row : Rows()) row.kinds[0].take_off(*sim, row.parent, row.kinds[0].a);
  ws->WriteConfig(Config(false));
  Must({"apply", "-refresh=false"});
  for (const Row& row : Rows()) {
    EXPECT_THAT(row.kinds[0].held(*sim, row.parent), ElementsAre(row.kinds[0].b)) << row.type;
  }
}

}  // namespace
}  // namespace brackenfold::e2e
