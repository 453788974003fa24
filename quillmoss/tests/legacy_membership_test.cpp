// The legacy memberships end to end, one case per membership row. Every
// case starts from the same server: the parents and members below, made
// through the administrator's client.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "quillmoss/tests/e2e_kit.h"

namespace quillmoss::e2e {
namespace {

using ::testing::AnyOf;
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
  // `member` as FreeIPA finds it under another spelling; null where none
  // (sudo commands are case-exact).
  const char* respelled = nullptr;
  // A name the parent keeps as an external member; null where it keeps none.
  const char* external = nullptr;
};

#define LISTED(show, field) \
  [](const Sim& s, const std::string& p) { return Listed(s, &freeipa::Client::show, &freeipa::field, p); }
#define TAKE(remove, field)                                           \
  [](const Sim& s, const std::string& p, const std::string& m) {      \
    Take(s, &freeipa::Client::remove, &freeipa::field, p, m);         \
  }

const Row kRows[] = {
    {"freeipa_user_group_membership", "editors", "user", "u", "admin", "jdoe", LISTED(GroupShow, Group::MemberUser),
     TAKE(GroupRemoveMember, GroupRemoveMemberOptionalArgs::User), "user", "nosuchuser", "Admin"},
    {"freeipa_host_hostgroup_membership", "webservers", "host", "h", "web1.example.test", "web2.example.test",
     LISTED(HostgroupShow, Hostgroup::MemberHost), TAKE(HostgroupRemoveMember, HostgroupRemoveMemberOptionalArgs::Host),
     "host", "nosuch.example.test", "WEB1.example.test"},
    {"freeipa_sudo_cmdgroup_membership", "pagers", "sudocmd", "sc", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudocmdgroupShow, Sudocmdgroup::MemberSudocmd),
     TAKE(SudocmdgroupRemoveMember, SudocmdgroupRemoveMemberOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    {"freeipa_hbac_policy_host_membership", "ops", "host", "h", "web1.example.test", "web2.example.test",
     LISTED(HbacruleShow, Hbacrule::MemberhostHost), TAKE(HbacruleRemoveHost, HbacruleRemoveHostOptionalArgs::Host),
     "host", "nosuch.example.test", "web1"},
    {"freeipa_hbac_policy_service_membership", "ops", "service", "s", "sshd", "ftp",
     LISTED(HbacruleShow, Hbacrule::MemberserviceHbacsvc),
     TAKE(HbacruleRemoveService, HbacruleRemoveServiceOptionalArgs::Hbacsvc), "service", "nosuchservice", "SSHD"},
    {"freeipa_hbac_policy_user_membership", "ops", "user", "u", "admin", "jdoe",
     LISTED(HbacruleShow, Hbacrule::MemberuserUser), TAKE(HbacruleRemoveUser, HbacruleRemoveUserOptionalArgs::User),
     "user", "nosuchuser", "Admin"},
    {"freeipa_sudo_rule_allowcmd_membership", "ops", "sudocmd", "srac", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudoruleShow, Sudorule::MemberallowcmdSudocmd),
     TAKE(SudoruleRemoveAllowCommand, SudoruleRemoveAllowCommandOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    {"freeipa_sudo_rule_denycmd_membership", "ops", "sudocmd", "srdc", "/usr/bin/less", "/usr/bin/more",
     LISTED(SudoruleShow, Sudorule::MemberdenycmdSudocmd),
     TAKE(SudoruleRemoveDenyCommand, SudoruleRemoveDenyCommandOptionalArgs::Sudocmd), "sudocmd", "/usr/bin/nosuch"},
    // Unknown hosts, users and user groups become external members of a
    // sudo rule; an unknown host group is refused.
    {"freeipa_sudo_rule_host_membership", "ops", "host", "srh", "web1.example.test", "web2.example.test",
     LISTED(SudoruleShow, Sudorule::MemberhostHost), TAKE(SudoruleRemoveHost, SudoruleRemoveHostOptionalArgs::Host),
     "hostgroup", "nosuchgroup", "WEB1.example.test", "laptop.local"},
    {"freeipa_sudo_rule_user_membership", "ops", "user", "sru", "admin", "jdoe",
     LISTED(SudoruleShow, Sudorule::MemberuserUser), TAKE(SudoruleRemoveUser, SudoruleRemoveUserOptionalArgs::User),
     nullptr, nullptr, "Admin", "contractor"},
    {"freeipa_sudo_rule_runasuser_membership", "ops", "runasuser", "srrau", "admin", "jdoe",
     LISTED(SudoruleShow, Sudorule::IpasudorunasUser),
     TAKE(SudoruleRemoveRunasuser, SudoruleRemoveRunasuserOptionalArgs::User), nullptr, nullptr, "Admin", "postgres"},
    {"freeipa_sudo_rule_runasgroup_membership", "ops", "runasgroup", "srraug", "editors", "admins",
     LISTED(SudoruleShow, Sudorule::IpasudorunasgroupGroup),
     TAKE(SudoruleRemoveRunasgroup, SudoruleRemoveRunasgroupOptionalArgs::Group), nullptr, nullptr, "Editors", "wheel"},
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

// A member FreeIPA stores under another spelling (letter case, a host's
// final dot or short name) reads back, settles, and a destroy takes it off.
TEST_P(LegacyMembershipTest, MemberStoredUnderAnotherSpelling) {
  const Row& r = GetParam();
  if (r.respelled == nullptr) GTEST_SKIP() << "names of this kind are case-exact";
  Configure(r.attribute, r.respelled);
  Must({"apply"});
  EXPECT_EQ(ws->Attr(Address(), r.attribute), freeipa::Json(r.respelled));
  const Names held = Listed();
  EXPECT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  Must({"destroy"});
  EXPECT_TRUE(Listed().empty()) << ::testing::PrintToString(Listed());
}

// A parent or member respelled as FreeIPA finds the same object changes in
// place and sends nothing; the membership is not taken off and added again.
TEST_P(LegacyMembershipTest, RespelledNamesAreNoReplacement) {
  const Row& r = GetParam();
  Configure(r.attribute, r.member);
  Must({"apply"});
  std::string upper = r.parent;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool member_respelled = r.respelled != nullptr && std::string_view(r.respelled).find('.') != std::string::npos;
  ws->WriteConfig(std::string("resource \"") + r.type + "\" \"m\" {\n  name = \"" + upper + "\"\n  " + r.attribute +
                  " = \"" + (member_respelled ? r.respelled : r.member) + "\"\n}\n");
  sim->ClearLog();
  HostRun applied = Must({"apply"});
  EXPECT_THAT(applied.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
  for (const auto& req : sim->Requests()) {
    const std::string method = req.as_object().at("method").as_string();
    EXPECT_THAT(method, Not(AnyOf(HasSubstr("_add"), HasSubstr("_remove")))) << method;
  }
  EXPECT_EQ(ws->Attr(Address(), "name"), freeipa::Json(upper));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  EXPECT_THAT(Listed(), Not(::testing::IsEmpty()));
}

// A name the sudo rule keeps as an external member reads back from there.
TEST_P(LegacyMembershipTest, ExternalMember) {
  const Row& r = GetParam();
  if (r.external == nullptr) GTEST_SKIP() << "this parent keeps no external members";
  Configure(r.attribute, r.external);
  Must({"apply"});
  EXPECT_TRUE(ws->InState(Address()));
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  Must({"destroy"});
  EXPECT_FALSE(ws->InState(Address()));
  // Gone from the rule: a second create adds it again rather than failing.
  Must({"apply"});
  Must({"destroy"});
}

class LegacyMembershipIdTest : public SimTest {};

// A malformed identifier fails the import naming the expected form, and
// nothing is asked of the server.
TEST_F(LegacyMembershipIdTest, MalformedImportSendsNothing) {
  struct Case {
    const char* type;
    const char* id;
  } cases[] = {
      {"freeipa_user_group_membership", "admins/x/admin"},
      {"freeipa_user_group_membership", "admins//"},
      {"freeipa_user_group_membership", "/u/admin"},
      {"freeipa_user_group_membership", "admins/u/admin/extra"},
      {"freeipa_hbac_policy_user_membership", "ops/u/"},
      {"freeipa_sudo_rule_user_membership", "ops/x/admin"},
  };
  for (const auto& c : cases) {
    ws->WriteConfig(std::string("resource \"") + c.type + "\" \"m\" {\n  name = \"admins\"\n  user = \"admin\"\n}\n");
    sim->ClearLog();
    HostRun r = MustFail({"import", std::string(c.type) + ".m", c.id});
    EXPECT_THAT(r.err, HasSubstr("expected <name>/<code>/<member>")) << c.id;
    EXPECT_FALSE(ws->InState(std::string(c.type) + ".m")) << c.id;
    for (const auto& req : sim->Requests()) {
      const std::string method = req.as_object().at("method").as_string();
      EXPECT_THAT(method, Not(AnyOf(HasSubstr("_find"), HasSubstr("_show")))) << c.id;
    }
  }
}

// A membership without a member, or with an empty one, is refused by
// validate, before anything is planned or sent.
TEST_F(LegacyMembershipIdTest, MissingOrEmptyMemberRefusedAtValidation) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.type);
    const std::string head = std::string("resource \"") + row.type + "\" \"m\" {\n  name = \"" + row.parent + "\"\n";
    ws->WriteConfig(head + "}\n");
    sim->ClearLog();
    HostRun none = MustFail({"validate"});
    EXPECT_THAT(none.err, HasSubstr("Missing required argument"));
    EXPECT_THAT(none.err, HasSubstr(std::string("\"") + row.attribute + "\""));
    EXPECT_THAT(none.err, HasSubstr("must be set"));

    ws->WriteConfig(head + "  " + row.attribute + " = \"\"\n}\n");
    HostRun empty = MustFail({"plan"});
    EXPECT_THAT(empty.err, HasSubstr(std::string("\"") + row.attribute + "\" must name a member: it is empty"));
    EXPECT_TRUE(sim->Requests().empty());
  }
}

// A find that lists the member but carries no count cannot be taken as "no
// match": the read fails instead of dropping the membership.
TEST_F(LegacyMembershipIdTest, FindWithoutCountIsAnError) {
  ws->WriteConfig(R"(resource "freeipa_user_group_membership" "m" {
  name = "admins"
  user = "admin"
}
)");
  Must({"apply"});
  sim->Fault(R"({"kind": "rpc_body", "method": "group_find", "body": "{\"result\": {\"result\": [{\"cn\": [\"admins\"]}], \"summary\": \"1 group matched\", \"truncated\": false}, \"error\": null}"})");
  HostRun r = MustFail({"plan"});
  EXPECT_THAT(r.err, HasSubstr("find listed 1 entries but counted 0"));
  EXPECT_TRUE(ws->InState("freeipa_user_group_membership.m"));
}

// A sudo rule keeps a user group it cannot find as an external user, in
// lower case: the create reads it back from there, and a destroy takes it
// off.
TEST_F(LegacyMembershipIdTest, SudoRuleKeepsAnUnknownGroupAsAnExternalUser) {
  SeedServer(*sim);
  ws->WriteConfig(R"(resource "freeipa_sudo_rule_user_membership" "m" {
  name  = "ops"
  group = "LocalGrp"
}
)");
  Must({"apply"});
  auto external = [&] {
    return Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::Externaluser, "ops");
  };
  EXPECT_EQ(external(), Names{"localgrp"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  Must({"destroy"});
  EXPECT_TRUE(external().empty());
}

// A short host name is the host FreeIPA finds for it: a rule holding only
// another host with that first label does not hold it.
TEST_F(LegacyMembershipIdTest, ShortHostNameIsTheHostFreeIPAFinds) {
  SeedServer(*sim);
  freeipa::SudoruleAddHostArgs args{.Cn = "ops"};
  freeipa::SudoruleAddHostOptionalArgs opt{.Host = Names{"web1.partner.test"}};
  ASSERT_TRUE(sim->Admin()->SudoruleAddHost(&args, &opt).ok());
  ws->WriteConfig(R"(resource "freeipa_sudo_rule_host_membership" "m" {
  name = "ops"
  host = "web1"
}
)");
  HostRun r = MustFail({"import", "freeipa_sudo_rule_host_membership.m", "ops/srh/web1"});
  EXPECT_THAT(r.err, HasSubstr("Cannot import non-existent remote object"));
  Must({"apply"});
  EXPECT_EQ(Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::MemberhostHost, "ops"),
            Names{"web1.example.test"});
  EXPECT_THAT(Must({"plan", "-detailed-exitcode"}).out, HasSubstr("No changes."));
  Must({"destroy"});
  EXPECT_TRUE(Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::MemberhostHost, "ops").empty());
  EXPECT_EQ(Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::Externalhost, "ops"),
            Names{"web1.partner.test"});
}

// Imported by the host's full name, a membership configured by a short name
// is the same member only when FreeIPA finds that host for it: the plan
// keeps the state and sends nothing, unless the rule holds an external host
// of either spelling (an administrator's). Then the spelling changes in
// place: the apply takes off the full name's, which leaves, and keeps the
// short name's, which the state now spells for the destroy to take off.
// One that finds another host or none plans the replacement. One that finds
// several fails the plan, since FreeIPA would refuse the replacement's add
// after its delete took the host off. On a sudo rule, which would keep a
// name it finds no host for as an external host; the other host
// memberships share the check (and the import round trip's rows).
TEST_F(LegacyMembershipIdTest, ImportedHostConfiguredByShortName) {
  SeedServer(*sim);
  const auto& admin = *sim->Admin();
  freeipa::SudoruleAddHostArgs sudo{.Cn = "ops"};
  freeipa::SudoruleAddHostOptionalArgs sudo_opt{.Host = Names{"web1.example.test"}};
  ASSERT_TRUE(admin.SudoruleAddHost(&sudo, &sudo_opt).ok());
  auto external_hosts = [&](const char* attr_option, const std::string& host) {
    freeipa::SudoruleModArgs args{.Cn = "ops"};
    freeipa::SudoruleModOptionalArgs opt;
    (std::string_view(attr_option) == "addattr" ? opt.Addattr : opt.Delattr) = Names{"externalhost=" + host};
    auto changed = admin.SudoruleMod(&args, &opt);
    ASSERT_TRUE(changed.ok()) << attr_option << " " << host << ": " << changed.status().ToString();
  };
  auto held_external = [&] {
    return Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::Externalhost, "ops");
  };
  enum Plan { kNothing, kInPlace, kReplaced, kRefused };
  struct Case {
    const char* configured;
    Plan plan;
    const char* external = nullptr;         // an external host the rule holds besides
    const char* enrolled_before = nullptr;  // a host added to the directory first
  } cases[] = {{"web1", kNothing},
               {"WEB1", kNothing},
               {"web1", kInPlace, "web1"},
               {"web1", kInPlace, "web1.example.test"},
               {"web2", kReplaced},
               {"web9", kReplaced},
               {"web1", kRefused, nullptr, "web1.other.test"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + (c.external ? std::string(" beside external ") + c.external : "") +
                 (c.enrolled_before ? " after another web1" : ""));
    if (c.enrolled_before != nullptr) {
      freeipa::HostAddArgs host{.Fqdn = c.enrolled_before};
      freeipa::HostAddOptionalArgs host_opt{.Force = true};
      ASSERT_TRUE(admin.HostAdd(&host, &host_opt).ok());
    }
    if (c.external != nullptr) external_hosts("addattr", c.external);
    ws->WriteConfig(std::string("resource \"freeipa_sudo_rule_host_membership\" \"m\" {\n  name = \"ops\"\n"
                                "  host = \"") + c.configured + "\"\n}\n");
    std::filesystem::remove(ws->Path("state.json"));
    Must({"import", "freeipa_sudo_rule_host_membership.m", "ops/srh/web1.example.test"});
    HostRun plan = ws->Run({"plan", "-detailed-exitcode"});
    const int want_code[] = {0, 2, 2, 1};
    EXPECT_EQ(plan.code, want_code[c.plan]) << plan.Text();
    EXPECT_EQ(plan.out.find("must be replaced") != std::string::npos, c.plan == kReplaced) << plan.out;
    if (c.plan == kInPlace) {
      sim->ClearLog();
      Must({"apply"});
      EXPECT_TRUE(sim->Requests("sudorule_add_host").empty() && sim->Requests("sudorule_remove_host").empty());
      EXPECT_EQ(ws->Attr("freeipa_sudo_rule_host_membership.m", "host"), freeipa::Json(c.configured));
      EXPECT_EQ(held_external(), std::string_view(c.external) == c.configured ? Names{c.external} : Names{});
      EXPECT_EQ(Listed(*sim, &freeipa::Client::SudoruleShow, &freeipa::Sudorule::MemberhostHost, "ops"),
                Names{"web1.example.test"});
      EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
    }
    if (c.plan == kRefused) {
      EXPECT_THAT(plan.err, HasSubstr("name the host in full"));
      EXPECT_THAT(plan.err, HasSubstr("Expected 1 and found 2"));
    }
    if (!held_external().empty()) external_hosts("delattr", held_external().front());
  }
}

// Members moved between memberships of one parent in one apply stay on it,
// whatever order Terraform runs the instances in: a swap (each instance
// replaced) and a renamed resource (a for_each key change) whose new
// instance has the old one's identifier.
class LegacyMembershipMoveTest : public SimTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    if (!IsSkipped() && !HasFatalFailure()) SeedServer(*sim);
  }
  static std::string Instance(const std::string& address, const std::string& user) {
    return "resource \"freeipa_user_group_membership\" \"" + address + "\" {\n  name = \"editors\"\n  user = \"" +
           user + "\"\n}\n";
  }
  void ApplyKeepsEveryMember(const std::string& config) {
    ws->WriteConfig(config);
    Must({"apply", std::string("-parallelism=") + GetParam()});
    Names held = Listed(*sim, &freeipa::Client::GroupShow, &freeipa::Group::MemberUser, "editors");
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (Names{"admin", "jdoe"}));
  }
};

TEST_P(LegacyMembershipMoveTest, Swap) {
  ApplyKeepsEveryMember(Instance("a", "admin") + Instance("b", "jdoe"));
  ApplyKeepsEveryMember(Instance("a", "jdoe") + Instance("b", "admin"));
  ApplyKeepsEveryMember(Instance("a", "admin") + Instance("b", "jdoe"));
}

TEST_P(LegacyMembershipMoveTest, KeyChange) {
  ApplyKeepsEveryMember(Instance("a", "admin") + Instance("b", "jdoe"));
  ApplyKeepsEveryMember(Instance("a", "admin") + Instance("renamed", "jdoe"));
  ApplyKeepsEveryMember(Instance("c", "admin") + Instance("b", "jdoe"));
  Must({"destroy", std::string("-parallelism=") + GetParam()});
  EXPECT_TRUE(Listed(*sim, &freeipa::Client::GroupShow, &freeipa::Group::MemberUser, "editors").empty());
}

INSTANTIATE_TEST_SUITE_P(Parallelism, LegacyMembershipMoveTest, ::testing::Values("1", "10"));

INSTANTIATE_TEST_SUITE_P(Rows, LegacyMembershipTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.type).substr(8); });

}  // namespace
}  // namespace quillmoss::e2e
