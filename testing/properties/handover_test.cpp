// A value handed from one resource to another in one apply stays on the
// server: members, DNS record values under one name and type, automember
// expressions and sudo options that one resource gives up while another
// takes them (a swap, a split, a renamed resource, a replacement under
// create_before_destroy). Terraform orders nothing between the two, so at
// parallelism 10 the simulator holds the first removal back until the add
// has run, the order that lost the value before.
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/e2e/e2e_kit.h"
#include "testing/kit/suite_sim.h"
#include "testing/properties/programs.h"

namespace properties {
namespace handover_test {

using Values = std::vector<std::string>;
// Resource name -> the values it owns.
using Owners = std::map<std::string, Values>;

// One kind of value that several resources may each own part of on one
// FreeIPA object.
struct Kind {
  std::string name{};  // for row names
  e2e::Plugin plugin{};
  std::string type{};  // the Terraform type
  bool shared = true;       // two resources may own values of the object at once
  bool many = true;         // one resource may own several values
  std::string removal{};    // the FreeIPA command that takes a value off
  std::function<void(const e2e::Sim&)> seed{};
  // The values the object holds, in every form.
  std::function<Values(const e2e::Sim&)> held{};
  // A resource block's lines naming the object.
  std::string object{};
  // The attribute that takes the resource's name, where resources of one
  // object tell themselves apart by one; empty for none.
  std::string owner_attribute{};
  // The attribute holding the values: a list where `many`, else one value.
  std::string values_attribute{};
  // The two values rows hand over; none: the kind's usual pair.
  Values values{};
  // Only the swap at parallelism 10 runs (memberships the other rows of
  // user groups already cover).
  bool swap_only = false;
};

enum class Case { kSwap, kSplit, kKeyChange, kReplacement };

struct HandoverRow {
  Kind kind;
  Case handover;
  int parallelism;
  std::string Name() const {
    static const std::map<Case, std::string> names{{Case::kSwap, "swap"},
                                                   {Case::kSplit, "split"},
                                                   {Case::kKeyChange, "key_change"},
                                                   {Case::kReplacement, "create_before_destroy"}};
    return kind.name + "_" + names.at(handover) + "_p" + std::to_string(parallelism);
  }
};

void PrintTo(const HandoverRow& row, std::ostream* os) { *os << row.Name(); }

std::string List(const Values& values) {
  std::string out = "[";
  for (const auto& v : values) out += (out.size() > 1 ? ", \"" : "\"") + v + "\"";
  return out + "]";
}

std::string Lifecycle(bool create_before_destroy) {
  return create_before_destroy ? "  lifecycle {\n    create_before_destroy = true\n  }\n" : "";
}

Values Texts(const freeipa::OptionalTexts& texts) { return texts.value_or({}); }

// The zone example.test.
void SeedZone(const e2e::Sim& sim) {
  freeipa::DnszoneAddArgs args;
  freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json("example.test")};
  auto r = sim.Admin()->DnszoneAdd(&args, &opt);
  ASSERT_TRUE(r.ok()) << r.status().ToString();
}

Values HeldAddresses(const e2e::Sim& sim) {
  freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json("www")};
  freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json("example.test."), .All = true};
  auto r = sim.Admin()->DnsrecordShow(&args, &opt);
  return r.ok() ? Texts(r->Result.Arecord) : Values{};
}

// The host-group rule "webservers".
void SeedRule(const e2e::Sim& sim) {
  freeipa::HostgroupAddArgs group{.Cn = "webservers"};
  ASSERT_TRUE(sim.Admin()->HostgroupAdd(&group).ok());
  freeipa::AutomemberAddArgs rule{.Cn = "webservers", .Type = "hostgroup"};
  ASSERT_TRUE(sim.Admin()->AutomemberAdd(&rule).ok());
}

// The rule's inclusive expressions, without the key.
Values HeldExpressions(const e2e::Sim& sim) {
  freeipa::AutomemberShowArgs args{.Cn = "webservers", .Type = "hostgroup"};
  auto r = sim.Admin()->AutomemberShow(&args);
  Values out;
  if (!r.ok()) return out;
  for (const auto& stored : Texts(r->Result.Automemberinclusiveregex)) {
    out.push_back(stored.starts_with("fqdn=") ? stored.substr(5) : stored);
  }
  return out;
}

void SeedSudoRule(const e2e::Sim& sim) {
  freeipa::SudoruleAddArgs args{.Cn = "ops"};
  ASSERT_TRUE(sim.Admin()->SudoruleAdd(&args).ok());
}

Values HeldOptions(const e2e::Sim& sim) {
  freeipa::SudoruleShowArgs args{.Cn = "ops"};
  freeipa::SudoruleShowOptionalArgs opt{.All = true};
  auto r = sim.Admin()->SudoruleShow(&args, &opt);
  return r.ok() ? Texts(r->Result.Ipasudoopt) : Values{};
}

// Users u1 and u2, and the group team.
void SeedGroup(const e2e::Sim& sim) {
  for (const char* uid : {"u1", "u2"}) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(sim.Admin()->UserAdd(&args, &opt).ok());
  }
  freeipa::GroupAddArgs args{.Cn = "team"};
  ASSERT_TRUE(sim.Admin()->GroupAdd(&args).ok());
}

Values HeldMembers(const e2e::Sim& sim) {
  freeipa::GroupShowArgs args{.Cn = "team"};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  auto r = sim.Admin()->GroupShow(&args, &opt);
  return r.ok() ? Texts(r->Result.MemberUser) : Values{};
}

// Values of type A under www in example.test. Without an attribute that
// tells record resources of one name apart, one resource owns every value
// of its type under its name.
Kind DnsRecords(const e2e::Plugin& plugin, const std::string& zone_attribute, const std::string& name_attribute,
                const std::string& owner_attribute) {
  return {.name = ProgramName(plugin) + "_dns_record",
          .plugin = plugin,
          .type = "freeipa_dns_record",
          .shared = !owner_attribute.empty(),
          .removal = "dnsrecord_del",
          .seed = SeedZone,
          .held = HeldAddresses,
          .object = "  " + zone_attribute + " = \"example.test.\"\n  " + name_attribute +
                    " = \"www\"\n  type = \"A\"\n",
          .owner_attribute = owner_attribute,
          .values_attribute = "records"};
}

// Inclusive expressions on fqdn of the rule "webservers"; `extra` the lines
// a program requires besides.
Kind AutomemberConditions(const e2e::Plugin& plugin, const std::string& extra) {
  return {.name = ProgramName(plugin) + "_automember_condition",
          .plugin = plugin,
          .type = "freeipa_automemberadd_condition",
          .removal = "automember_remove_condition",
          .seed = SeedRule,
          .held = HeldExpressions,
          .object = "  name = \"webservers\"\n  type = \"hostgroup\"\n  key = \"fqdn\"\n" + extra,
          .values_attribute = "inclusiveregex"};
}

// One option of the sudo rule "ops" a resource.
Kind SudoRuleOptions(const e2e::Plugin& plugin) {
  return {.name = ProgramName(plugin) + "_sudo_rule_option",
          .plugin = plugin,
          .type = "freeipa_sudo_rule_option",
          .many = false,
          .removal = "sudorule_remove_option",
          .seed = SeedSudoRule,
          .held = HeldOptions,
          .object = "  name = \"ops\"\n",
          .values_attribute = "option"};
}

// Users of the group "team".
Kind GroupMembers(const e2e::Plugin& plugin, const std::string& owner_attribute, const std::string& values_attribute,
                  bool many) {
  return {.name = ProgramName(plugin) + "_user_group_membership",
          .plugin = plugin,
          .type = "freeipa_user_group_membership",
          .many = many,
          .removal = "group_remove_member",
          .seed = SeedGroup,
          .held = HeldMembers,
          .object = "  name = \"team\"\n",
          .owner_attribute = owner_attribute,
          .values_attribute = values_attribute};
}

// A parent of one membership type and what it holds of two members.
struct Parent {
  std::string name;  // "ops"
  std::function<void(const e2e::Sim&)> add;
  std::function<Values(const e2e::Sim&)> held;
};

Parent SudoRule(Values (*of)(const freeipa::Sudorule&)) {
  return {"ops", SeedSudoRule, [of](const e2e::Sim& sim) {
            freeipa::SudoruleShowArgs args{.Cn = "ops"};
            freeipa::SudoruleShowOptionalArgs opt{.All = true};
            auto r = sim.Admin()->SudoruleShow(&args, &opt);
            return r.ok() ? of(r->Result) : Values{};
          }};
}

Parent HbacRule(Values (*of)(const freeipa::Hbacrule&)) {
  return {"allow_ops",
          [](const e2e::Sim& sim) {
            freeipa::HbacruleAddArgs args{.Cn = "allow_ops"};
            ASSERT_TRUE(sim.Admin()->HbacruleAdd(&args).ok());
          },
          [of](const e2e::Sim& sim) {
            freeipa::HbacruleShowArgs args{.Cn = "allow_ops"};
            freeipa::HbacruleShowOptionalArgs opt{.All = true};
            auto r = sim.Admin()->HbacruleShow(&args, &opt);
            return r.ok() ? of(r->Result) : Values{};
          }};
}

Values Joined(const freeipa::OptionalTexts& a, const freeipa::OptionalTexts& b) {
  Values out = Texts(a);
  for (const auto& v : Texts(b)) out.push_back(v);
  return out;
}

void AddUsers(const e2e::Sim& sim, const Values& uids) {
  for (const auto& uid : uids) {
    freeipa::UserAddArgs args{.Givenname = "U", .Sn = uid};
    freeipa::UserAddOptionalArgs opt{.UID = uid};
    ASSERT_TRUE(sim.Admin()->UserAdd(&args, &opt).ok());
  }
}

void AddHosts(const e2e::Sim& sim, const Values& fqdns) {
  for (const auto& fqdn : fqdns) {
    freeipa::HostAddArgs args{.Fqdn = fqdn};
    freeipa::HostAddOptionalArgs opt{.Force = true};
    ASSERT_TRUE(sim.Admin()->HostAdd(&args, &opt).ok());
  }
}

void AddGroups(const e2e::Sim& sim, const Values& names) {
  for (const auto& cn : names) {
    freeipa::GroupAddArgs args{.Cn = cn};
    ASSERT_TRUE(sim.Admin()->GroupAdd(&args).ok());
  }
}

// Members of one list of a parent that both programs manage: brackenfold's
// list form (one identifier a resource) and quillmoss's one-member form.
// The rows swap two members the parent holds already, the receiving update
// finding its member there before the giving one takes it off.
std::vector<Kind> Memberships(const e2e::Plugin& bf, const e2e::Plugin& qm) {
  struct Row {
    std::string type, list, single, removal;
    Parent parent;
    void (*objects)(const e2e::Sim&, const Values&);
    Values values;
  };
  const Values users{"u1", "u2"}, hosts{"h1.example.test", "h2.example.test"}, groups{"g1", "g2"};
  const std::vector<Row> rows = {
      {"freeipa_sudo_rule_user_membership", "users", "user", "sudorule_remove_user",
       SudoRule([](const freeipa::Sudorule& r) { return Joined(r.MemberuserUser, r.Externaluser); }), AddUsers, users},
      {"freeipa_sudo_rule_host_membership", "hosts", "host", "sudorule_remove_host",
       SudoRule([](const freeipa::Sudorule& r) { return Joined(r.MemberhostHost, r.Externalhost); }), AddHosts, hosts},
      {"freeipa_sudo_rule_runasuser_membership", "runasusers", "runasuser", "sudorule_remove_runasuser",
       SudoRule([](const freeipa::Sudorule& r) { return Joined(r.IpasudorunasUser, r.Ipasudorunasextuser); }),
       AddUsers, users},
      {"freeipa_sudo_rule_runasgroup_membership", "runasgroups", "runasgroup", "sudorule_remove_runasgroup",
       SudoRule([](const freeipa::Sudorule& r) { return Joined(r.IpasudorunasgroupGroup, r.Ipasudorunasextgroup); }),
       AddGroups, groups},
      {"freeipa_hbac_policy_user_membership", "users", "user", "hbacrule_remove_user",
       HbacRule([](const freeipa::Hbacrule& r) { return Texts(r.MemberuserUser); }), AddUsers, users},
      {"freeipa_hbac_policy_host_membership", "hosts", "host", "hbacrule_remove_host",
       HbacRule([](const freeipa::Hbacrule& r) { return Texts(r.MemberhostHost); }), AddHosts, hosts},
      {"freeipa_hbac_policy_service_membership", "services", "service", "hbacrule_remove_service",
       HbacRule([](const freeipa::Hbacrule& r) { return Texts(r.MemberserviceHbacsvc); }),
       [](const e2e::Sim&, const Values&) {}, {"ftp", "sshd"}},
      {"freeipa_host_hostgroup_membership", "hosts", "host", "hostgroup_remove_member",
       {"web",
        [](const e2e::Sim& sim) {
          freeipa::HostgroupAddArgs args{.Cn = "web"};
          ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args).ok());
        },
        [](const e2e::Sim& sim) {
          freeipa::HostgroupShowArgs args{.Cn = "web"};
          freeipa::HostgroupShowOptionalArgs opt{.All = true};
          auto r = sim.Admin()->HostgroupShow(&args, &opt);
          return r.ok() ? Texts(r->Result.MemberHost) : Values{};
        }},
       AddHosts, hosts},
  };
  std::vector<Kind> out;
  for (const auto& row : rows) {
    for (const e2e::Plugin* plugin : {&bf, &qm}) {
      const bool list = plugin == &bf;
      auto seed = [row](const e2e::Sim& sim) {
        row.parent.add(sim);
        row.objects(sim, row.values);
      };
      out.push_back({.name = ProgramName(*plugin) + "_" + row.type.substr(std::string("freeipa_").size()),
                     .plugin = *plugin,
                     .type = row.type,
                     .many = list,
                     .removal = row.removal,
                     .seed = seed,
                     .held = row.parent.held,
                     .object = "  name = \"" + row.parent.name + "\"\n",
                     .owner_attribute = list ? "identifier" : "",
                     .values_attribute = list ? row.list : row.single,
                     .values = row.values,
                     .swap_only = true});
    }
  }
  return out;
}

std::vector<Kind> Kinds() {
  const e2e::Plugin bf = Brackenfold(), qm = Quillmoss();
  std::vector<Kind> memberships = Memberships(bf, qm);
  std::vector<Kind> out = {
      DnsRecords(bf, "zone_name", "name", "set_identifier"),
      DnsRecords(qm, "dnszoneidnsname", "idnsname", ""),
      AutomemberConditions(bf, "  description = \"web\"\n"),
      AutomemberConditions(qm, ""),
      SudoRuleOptions(bf),
      SudoRuleOptions(qm),
      // Memberships, which claim their members already.
      GroupMembers(bf, "identifier", "users", true),
      GroupMembers(qm, "", "user", false),
  };
  out.insert(out.end(), memberships.begin(), memberships.end());
  return out;
}

// Two values of each kind.
Values TwoValues(const Kind& kind) {
  if (!kind.values.empty()) return kind.values;
  if (kind.removal == "dnsrecord_del") return {"192.0.2.1", "192.0.2.2"};
  if (kind.removal == "automember_remove_condition") return {"^web", "^www"};
  if (kind.removal == "sudorule_remove_option") return {"!authenticate", "env_keep+=LANG"};
  return {"u1", "u2"};
}

std::vector<HandoverRow> Rows() {
  std::vector<HandoverRow> rows;
  for (const Kind& kind : Kinds()) {
    for (Case c : {Case::kSwap, Case::kSplit, Case::kKeyChange, Case::kReplacement}) {
      if (!kind.shared && (c == Case::kSwap || c == Case::kSplit)) continue;
      if (!kind.many && c == Case::kSplit) continue;
      if (kind.swap_only && c != Case::kSwap) continue;
      for (int parallelism : {1, 10}) {
        if (!kind.swap_only || parallelism > 1) rows.push_back({kind, c, parallelism});
      }
    }
  }
  return rows;
}

// The configurations before and after the handover, and the replacement
// asked for on the command line.
struct Steps {
  Owners before{}, after{};
  bool create_before_destroy = false;
  std::string replace{};  // an address, or none
};

Steps StepsOf(const HandoverRow& row) {
  const Values v = TwoValues(row.kind);
  const Values both = row.kind.many ? v : Values{v[0]};
  switch (row.handover) {
    case Case::kSwap:
      return {.before = {{"a", {v[0]}}, {"b", {v[1]}}}, .after = {{"a", {v[1]}}, {"b", {v[0]}}}};
    case Case::kSplit:
      return {.before = {{"a", v}}, .after = {{"a", {v[0]}}, {"b", {v[1]}}}};
    case Case::kKeyChange:
      return {.before = {{"a", both}}, .after = {{"c", both}}};
    case Case::kReplacement:
      return {.before = {{"a", both}},
              .after = {{"a", both}},
              .create_before_destroy = true,
              .replace = row.kind.type + ".a"};
  }
  return {};
}

// One resource block owning `values`.
std::string Block(const Kind& kind, const std::string& name, const Values& values, bool create_before_destroy) {
  std::string out = "resource \"" + kind.type + "\" \"" + name + "\" {\n" + kind.object;
  if (!kind.owner_attribute.empty()) out += "  " + kind.owner_attribute + " = \"" + name + "\"\n";
  out += "  " + kind.values_attribute + " = " + (kind.many ? List(values) : "\"" + values.at(0) + "\"") + "\n";
  return out + Lifecycle(create_before_destroy) + "}\n";
}

std::string Config(const Kind& kind, const Owners& owners, bool create_before_destroy) {
  std::string out;
  for (const auto& [name, values] : owners) out += Block(kind, name, values, create_before_destroy);
  return out;
}

Values AllOf(const Owners& owners) {
  Values out;
  for (const auto& [name, values] : owners) out.insert(out.end(), values.begin(), values.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

class HandoverTest : public testkit::SuiteSimTest<e2e::Sim>, public ::testing::WithParamInterface<HandoverRow> {};

TEST_P(HandoverTest, ValueStaysOnTheServer) {
  const HandoverRow& row = GetParam();
  const Kind& kind = row.kind;
  kind.seed(sim());
  if (HasFatalFailure()) return;
  const Steps steps = StepsOf(row);
  e2e::Workspace ws(sim(), kind.plugin);
  const std::string parallelism = "-parallelism=" + std::to_string(row.parallelism);

  ws.WriteConfig(Config(kind, steps.before, steps.create_before_destroy));
  e2e::HostRun r = ws.Run({"apply", parallelism});
  ASSERT_EQ(r.code, 0) << r.Text();
  ASSERT_THAT(kind.held(sim()), ::testing::UnorderedElementsAreArray(AllOf(steps.before)));

  // At parallelism 10 the first removal waits until the adds have run.
  if (row.parallelism > 1) {
    sim().Fault(R"({"kind": "delay", "delay_ms": 1500, "method": ")" + kind.removal + R"("})");
  }
  ws.WriteConfig(Config(kind, steps.after, steps.create_before_destroy));
  std::vector<std::string> apply{"apply", parallelism};
  if (!steps.replace.empty()) apply.push_back("-replace=" + steps.replace);
  // The apply ends with a plan that must be empty.
  r = ws.Run(apply);
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(kind.held(sim()), ::testing::UnorderedElementsAreArray(AllOf(steps.after)));

  r = ws.Run({"destroy", parallelism});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(kind.held(sim()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HandoverTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<HandoverRow>& info) { return info.param.Name(); });

// Where a value is lost for an apply, the next plan puts it back and the
// plan after that is empty: two resources that declare one value, one of
// them destroyed (Terraform runs nothing of the other, which cannot know).
// A value moved while the giver's removal lost its reply after FreeIPA
// acted is never lost: the giver settles the lost reply by one show, so the
// value is no longer its own, and no later apply of it takes the value off
// the taker.
enum class Loss { kDeclaredTwice, kLostRemoval };

struct LossRow {
  Kind kind;
  Loss loss;
  std::string Name() const {
    return kind.name + (loss == Loss::kDeclaredTwice ? "_declared_twice" : "_lost_removal");
  }
};

void PrintTo(const LossRow& row, std::ostream* os) { *os << row.Name(); }

std::vector<LossRow> LossRows() {
  std::vector<LossRow> rows;
  for (const Kind& kind : Kinds()) {
    // A kind no two resources share cannot declare one value twice.
    if (kind.shared) rows.push_back({kind, Loss::kDeclaredTwice});
    rows.push_back({kind, Loss::kLostRemoval});
  }
  return rows;
}

// A host group whose add the simulator holds back, so that what depends on
// it runs after everything else of the apply.
const char* kSlow = "resource \"freeipa_hostgroup\" \"slow\" {\n  name = \"slow\"\n}\n";

class HandoverLossTest : public testkit::SuiteSimTest<e2e::Sim>, public ::testing::WithParamInterface<LossRow> {};

TEST_P(HandoverLossTest, SettledByTheNextApply) {
  const LossRow& row = GetParam();
  const Kind& kind = row.kind;
  kind.seed(sim());
  if (HasFatalFailure()) return;
  e2e::Workspace ws(sim(), kind.plugin);
  const Values v = TwoValues(kind);
  const Values both = kind.many ? v : Values{v[0]};

  Owners before, after;
  std::string after_config;
  if (row.loss == Loss::kDeclaredTwice) {
    before = {{"a", {v[0]}}, {"b", {v[0]}}};
    after = {{"a", {v[0]}}};
    after_config = Config(kind, after, false);
  } else {
    before = {{"a", both}};
    after = {{"c", both}};
    std::string taker = Block(kind, "c", both, false);
    taker.insert(taker.rfind('}'), "  depends_on = [freeipa_hostgroup.slow]\n");
    after_config = std::string(kSlow) + taker;
  }
  ws.WriteConfig(Config(kind, before, false));
  e2e::HostRun r = ws.Run({"apply"});
  ASSERT_EQ(r.code, 0) << r.Text();

  ws.WriteConfig(after_config);
  if (row.loss == Loss::kDeclaredTwice) {
    // b's destroy takes the value off a holds too.
    r = ws.Run({"apply"});
    // Lost for this apply at most: the plan after it puts the value back.
    if (r.code != 0) {
      EXPECT_THAT(r.err, ::testing::HasSubstr("plan not empty after apply")) << r.Text();
      e2e::HostRun plan = ws.Run({"plan", "-detailed-exitcode"});
      EXPECT_EQ(plan.code, 2) << plan.Text();
    }
  } else {
    // The giver's removal runs first and its reply is lost; the taker adds
    // the value once the removal ran.
    sim().Fault(R"({"kind": "reset", "method": ")" + kind.removal + R"("})");
    sim().Fault(R"({"kind": "delay", "delay_ms": 1500, "method": "hostgroup_add"})");
    r = ws.Run({"apply"});
    ASSERT_EQ(r.code, 1) << r.Text();
    ASSERT_FALSE(sim().Requests(kind.removal).empty()) << kind.removal << " was never sent";
    EXPECT_THAT(kind.held(sim()), ::testing::UnorderedElementsAreArray(AllOf(after)));
    // The giver's state no longer holds the value: the next apply leaves it
    // where the taker put it, and the plan after it is empty.
    r = ws.Run({"apply"});
    EXPECT_EQ(r.code, 0) << r.Text();
    EXPECT_THAT(kind.held(sim()), ::testing::UnorderedElementsAreArray(AllOf(after)))
        << "the apply after the lost reply took the value off the taker";
  }
  r = ws.Run({"apply"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(kind.held(sim()), ::testing::UnorderedElementsAreArray(AllOf(after)));

  r = ws.Run({"destroy"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(kind.held(sim()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HandoverLossTest, ::testing::ValuesIn(LossRows()),
                         [](const ::testing::TestParamInfo<LossRow>& info) { return info.param.Name(); });

}  // namespace handover_test
}  // namespace properties
