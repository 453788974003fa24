// A name means what FreeIPA stored for it.
//
// A name FreeIPA compares without case, respelled only in case, replaces
// nothing: the plan is empty or an honest update in place, the members on
// the object stay, and a destroy leaves nothing. A host named by its short
// name stands for what FreeIPA stored when it was added (the host it found,
// or the external host kept as given), however the directory changes
// later; a multi-host add that FreeIPA refuses part of records what went in,
// and a short name several hosts share never replaces a member: the plan
// fails, as FreeIPA would refuse the add. Nor is it read as gone where the
// state does not say which host it stood for: the refresh fails, and a
// destroy takes off the host the parent holds under its label.
// A host resource is named by its fully qualified name only.
// One table per half of the property, a row per type of both programs.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "freeipa/error_codes.h"
#include "testing/properties/programs.h"
#include "testing/properties/state_file.h"

namespace properties {
namespace stored_names_test {

using e2e::HostRun;
using e2e::Plugin;
using e2e::Sim;
using Texts = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

void AddHost(const Sim& sim, const std::string& fqdn) {
  freeipa::HostAddArgs args{.Fqdn = fqdn};
  freeipa::HostAddOptionalArgs opt;
  opt.Force = true;
  auto res = sim.Admin()->HostAdd(&args, &opt);
  ASSERT_TRUE(res.ok()) << res.status().ToString();
}

Texts Join(const freeipa::OptionalTexts& a, const freeipa::OptionalTexts& b = std::nullopt) {
  Texts out = a.value_or({});
  for (const auto& t : b.value_or({})) out.push_back(t);
  return out;
}

// Whether the server still holds the object a show names; a failure other
// than NotFound counts as held, so that it shows.
template <class Result>
bool Held(const Result& res) {
  return res.ok() || !freeipa::IsNotFound(res.status());
}

std::string Spelled(std::string config, const std::string& name) {
  for (size_t at = config.find("NAME"); at != std::string::npos; at = config.find("NAME", at + name.size())) {
    config.replace(at, 4, name);
  }
  return config;
}

// ---------------------------------------------------------------------
// A case-only change.

struct CaseRow {
  std::string name;  // "<program>_<type>"
  Plugin plugin;
  std::function<void(const Sim&)> seed;  // may be null
  std::string config;                    // "NAME" stands for the spelling
  std::string first, second;             // the spellings, differing only in case
  // What the apply of the second spelling must not send.
  std::vector<std::string> never_sent;
  // The object (by either spelling) and its members, as the server holds
  // them; empty when gone.
  std::function<Texts(const Sim&, const std::string& name)> held;
};

void PrintTo(const CaseRow& row, std::ostream* os) { *os << row.name; }

// The sudo rule, its members and option, as the server holds them.
Texts SudoRuleHeld(const Sim& sim, const std::string& name) {
  freeipa::SudoruleShowArgs args{.Cn = name};
  freeipa::SudoruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->SudoruleShow(&args, &opt);
  if (!Held(res)) return {};
  if (!res.ok()) return {"show failed: " + res.status().ToString()};
  Texts out{"rule"};
  for (const auto& t : Join(res->Result.MemberhostHost, res->Result.Externalhost)) out.push_back("host " + t);
  for (const auto& t : Join(res->Result.MemberuserUser)) out.push_back("user " + t);
  for (const auto& t : Join(res->Result.Ipasudoopt)) out.push_back("option " + t);
  return out;
}

Texts HbacPolicyHeld(const Sim& sim, const std::string& name) {
  freeipa::HbacruleShowArgs args{.Cn = name};
  freeipa::HbacruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->HbacruleShow(&args, &opt);
  if (!Held(res)) return {};
  if (!res.ok()) return {"show failed: " + res.status().ToString()};
  Texts out{"rule"};
  for (const auto& t : Join(res->Result.MemberhostHost)) out.push_back("host " + t);
  for (const auto& t : Join(res->Result.MemberuserUser)) out.push_back("user " + t);
  return out;
}

Texts AutomemberHeld(const Sim& sim, const std::string& name) {
  freeipa::AutomemberShowArgs args{.Cn = name, .Type = "hostgroup"};
  freeipa::AutomemberShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->AutomemberShow(&args, &opt);
  if (!Held(res)) return {};
  if (!res.ok()) return {"show failed: " + res.status().ToString()};
  Texts out{"rule"};
  for (const auto& t : Join(res->Result.Automemberinclusiveregex)) out.push_back("inclusive " + t);
  return out;
}

template <class Args, class Show>
std::function<Texts(const Sim&, const std::string&)> Exists(Show show) {
  return [show](const Sim& sim, const std::string& name) -> Texts {
    Args args;
    if constexpr (requires { args.Fqdn; }) {
      args.Fqdn = name;
    } else {
      args.Cn = name;
    }
    auto res = ((*sim.Admin()).*show)(&args, nullptr);
    return Held(res) ? Texts{"object"} : Texts{};
  };
}

Texts UserHeld(const Sim& sim, const std::string& name) {
  freeipa::UserShowArgs args;
  freeipa::UserShowOptionalArgs opt;
  opt.UID = name;
  return Held(sim.Admin()->UserShow(&args, &opt)) ? Texts{"user"} : Texts{};
}

Texts ZoneHeld(const Sim& sim, const std::string& name) {
  freeipa::DnszoneShowArgs args;
  freeipa::DnszoneShowOptionalArgs opt;
  opt.Idnsname = freeipa::Json(name);
  return Held(sim.Admin()->DnszoneShow(&args, &opt)) ? Texts{"zone"} : Texts{};
}

// The host and user a rule's memberships name, made outside the
// configuration.
void SeedRuleMembers(const Sim& sim) {
  AddHost(sim, "web1.example.test");
  freeipa::UserAddArgs args{.Givenname = "Alice", .Sn = "Liddell"};
  freeipa::UserAddOptionalArgs opt;
  opt.UID = "alice";
  auto res = sim.Admin()->UserAdd(&args, &opt);
  ASSERT_TRUE(res.ok()) << res.status().ToString();
}

// A rule with a host and a user through its membership types.
std::string RuleWithMembers(const Plugin& plugin, const std::string& type) {
  const bool bf = ProgramName(plugin) == "brackenfold";
  std::string body = "resource \"freeipa_" + type + "\" \"r\" {\n  name = \"NAME\"\n}\n";
  if (bf) {
    body += "resource \"freeipa_" + type + "_host_membership\" \"h\" {\n  name       = freeipa_" + type +
            ".r.name\n  identifier = \"web\"\n  hosts      = [\"web1.example.test\"]\n}\n";
    body += "resource \"freeipa_" + type + "_user_membership\" \"u\" {\n  name       = freeipa_" + type +
            ".r.name\n  identifier = \"ops\"\n  users      = [\"alice\"]\n}\n";
  } else {
    body += "resource \"freeipa_" + type + "_host_membership\" \"h\" {\n  name = freeipa_" + type +
            ".r.name\n  host = \"web1.example.test\"\n}\n";
    body += "resource \"freeipa_" + type + "_user_membership\" \"u\" {\n  name = freeipa_" + type +
            ".r.name\n  user = \"alice\"\n}\n";
  }
  return body;
}

const char* kOption = R"(
resource "freeipa_sudo_rule" "r" {
  name = "NAME"
}
resource "freeipa_sudo_rule_option" "o" {
  name   = freeipa_sudo_rule.r.name
  option = "!authenticate"
}
)";

const char* kAutomemberCondition = R"(
resource "freeipa_hostgroup" "g" {
  name = "webservers"
}
resource "freeipa_automemberadd" "r" {
  name = "NAME"
  type = "hostgroup"
  depends_on = [freeipa_hostgroup.g]
}
resource "freeipa_automemberadd_condition" "c" {
  name           = freeipa_automemberadd.r.name
  type           = "hostgroup"
  key            = "fqdn"
  description    = "web"
  inclusiveregex = ["^web"]
}
)";

std::vector<CaseRow> CaseRows() {
  std::vector<CaseRow> rows;
  for (const Plugin& p : {Brackenfold(), Quillmoss()}) {
    const std::string program = ProgramName(p);
    const bool bf = program == "brackenfold";
    rows.push_back({program + "_sudo_rule", p, SeedRuleMembers, RuleWithMembers(p, "sudo_rule"), "Ops_Rule", "ops_rule",
                    {"sudorule_del", "sudorule_remove_host", "sudorule_remove_user"}, SudoRuleHeld});
    rows.push_back({program + "_hbac_policy", p, SeedRuleMembers, RuleWithMembers(p, "hbac_policy"), "Ops_Rule", "ops_rule",
                    {"hbacrule_del", "hbacrule_remove_host", "hbacrule_remove_user"}, HbacPolicyHeld});
    rows.push_back({program + "_sudo_rule_option", p, nullptr, kOption, "Ops_Rule", "OPS_RULE",
                    {"sudorule_del", "sudorule_remove_option"}, SudoRuleHeld});
    rows.push_back({program + "_automember_condition", p, nullptr, kAutomemberCondition, "WebServers", "webservers",
                    {"automember_del", "automember_remove_condition"}, AutomemberHeld});
    rows.push_back({program + "_user", p, nullptr,
                    "resource \"freeipa_user\" \"u\" {\n  first_name = \"J\"\n  last_name  = \"D\"\n  name = \"NAME\"\n}\n",
                    "JDoe", "jdoe", {"user_del"}, UserHeld});
    rows.push_back({program + "_group", p, nullptr,
                    bf ? "resource \"freeipa_group\" \"g\" {\n  name = \"NAME\"\n}\n"
                       : "resource \"freeipa_group\" \"g\" {\n  cn = \"NAME\"\n}\n",
                    "Devs", "devs", {"group_del"}, Exists<freeipa::GroupShowArgs>(&freeipa::Client::GroupShow)});
    rows.push_back({program + "_host", p, nullptr,
                    bf ? "resource \"freeipa_host\" \"h\" {\n  name = \"NAME\"\n  ip_address = \"192.0.2.9\"\n  force = true\n}\n"
                       : "resource \"freeipa_host\" \"h\" {\n  fqdn = \"NAME\"\n  force = true\n}\n",
                    "Web9.Example.Test", "web9.example.test", {"host_del"},
                    Exists<freeipa::HostShowArgs>(&freeipa::Client::HostShow)});
    rows.push_back({program + "_hostgroup", p, nullptr, "resource \"freeipa_hostgroup\" \"g\" {\n  name = \"NAME\"\n}\n",
                    "WebServers", "webservers", {"hostgroup_del"},
                    Exists<freeipa::HostgroupShowArgs>(&freeipa::Client::HostgroupShow)});
    rows.push_back({program + "_sudo_cmdgroup", p, nullptr,
                    "resource \"freeipa_sudo_cmdgroup\" \"g\" {\n  name = \"NAME\"\n}\n", "DBA-Tools", "dba-tools",
                    {"sudocmdgroup_del"}, Exists<freeipa::SudocmdgroupShowArgs>(&freeipa::Client::SudocmdgroupShow)});
    rows.push_back({program + "_automember_rule", p,
                    [](const Sim& sim) {
                      freeipa::HostgroupAddArgs group{.Cn = "webservers"};
                      ASSERT_TRUE(sim.Admin()->HostgroupAdd(&group).ok());
                    },
                    "resource \"freeipa_automemberadd\" \"r\" {\n  name = \"NAME\"\n  type = \"hostgroup\"\n}\n",
                    "WebServers", "webservers", {"automember_del"}, AutomemberHeld});
    rows.push_back({program + "_dns_zone", p, nullptr,
                    "resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"NAME\"\n}\n", "Example.Test.",
                    "example.test.", {"dnszone_del"}, ZoneHeld});
  }
  return rows;
}

class CaseOnlyChange : public e2e::SimTest, public ::testing::WithParamInterface<CaseRow> {
 protected:
  CaseOnlyChange() : SimTest(GetParam().plugin) {}
};

TEST_P(CaseOnlyChange, ReplacesNothingAndKeepsMembers) {
  const CaseRow& row = GetParam();
  if (row.seed) row.seed(*sim);
  if (HasFatalFailure()) return;
  ws->WriteConfig(Spelled(row.config, row.first));
  Must({"apply"});
  const Texts before = row.held(*sim, row.first);
  ASSERT_THAT(before, Not(IsEmpty()));

  // The apply shows its plan, and fails unless the plan after it is empty.
  ws->WriteConfig(Spelled(row.config, row.second));
  sim->ClearLog();
  HostRun r = Must({"apply"});
  EXPECT_THAT(r.out, Not(HasSubstr("must be replaced")));
  for (const auto& method : row.never_sent) {
    EXPECT_THAT(sim->Requests(method), IsEmpty()) << method << " sent by a case-only change\n" << r.Text();
  }
  EXPECT_THAT(row.held(*sim, row.second), UnorderedElementsAreArray(before));

  Must({"destroy"});
  EXPECT_THAT(row.held(*sim, row.second), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryNamedType, CaseOnlyChange, ::testing::ValuesIn(CaseRows()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------
// A host resource renamed to its short name: FreeIPA's show finds the host
// by it, its add refuses it. The name is refused before any request, so no
// replacement deletes the host first.

struct ShortHostRow {
  std::string name;  // "<program>_host"
  Plugin plugin;
  std::string config;  // "NAME" stands for the host's name
};

void PrintTo(const ShortHostRow& row, std::ostream* os) { *os << row.name; }

class ShortHostResourceName : public e2e::SimTest, public ::testing::WithParamInterface<ShortHostRow> {
 protected:
  ShortHostResourceName() : SimTest(GetParam().plugin) {}
};

TEST_P(ShortHostResourceName, IsRefusedBeforeAnyRequest) {
  const ShortHostRow& row = GetParam();
  ws->WriteConfig(Spelled(row.config, "web10.example.test"));
  Must({"apply"});

  ws->WriteConfig(Spelled(row.config, "web10"));
  sim->ClearLog();
  HostRun r = MustFail({"apply"});
  EXPECT_THAT(r.err, HasSubstr("not fully qualified"));
  for (const char* method : {"host_show", "host_add", "host_del", "host_mod"}) {
    EXPECT_THAT(sim->Requests(method), IsEmpty()) << method << " sent for a short host name\n" << r.Text();
  }
  EXPECT_THAT(Exists<freeipa::HostShowArgs>(&freeipa::Client::HostShow)(*sim, "web10.example.test"),
              Not(IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(
    EveryHostType, ShortHostResourceName,
    ::testing::Values(
        ShortHostRow{"brackenfold_host", Brackenfold(),
                     "resource \"freeipa_host\" \"h\" {\n  name = \"NAME\"\n  ip_address = \"192.0.2.9\"\n"
                     "  force = true\n}\n"},
        ShortHostRow{"quillmoss_host", Quillmoss(),
                     "resource \"freeipa_host\" \"h\" {\n  fqdn = \"NAME\"\n  force = true\n}\n"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------
// A short host name, and the directory changing after it was added.

enum class Later {
  kSecondHostOfLabel,  // another host with the same first label is enrolled
  kExternalEnrolled,   // a host is enrolled under a name stored as external
  kAmbiguousAmong,     // the name is ambiguous already, listed among others
  // The host configured in full, then by its short name once another host
  // with that label is enrolled: FreeIPA refuses the name as a member, so
  // the plan fails rather than replacing the membership.
  kShortOfSeveral,
  // The state names the host by its short name with nothing to say which
  // host it stood for (quillmoss: an identifier an older release wrote;
  // brackenfold: no private record); then another host with that label is
  // enrolled. The refresh fails with FreeIPA's reason and keeps the state,
  // and a destroy without it takes off the host the parent holds.
  kSeveralForUnrecorded,
};

struct HostRow {
  std::string name;
  Plugin plugin;
  Later later;
  std::function<void(const Sim&)> seed;  // the parent, made outside the configuration
  std::string config;                    // "HOSTS" stands for the list of names, "HOST" for one name
  std::vector<std::string> names;        // the names configured
  // The host names the parent holds (members and external hosts).
  std::function<Texts(const Sim&)> held;
  // What the parent holds after an add that named an ambiguous short name
  // among others: what FreeIPA added before it failed, or nothing where the
  // program refuses the name before sending.
  Texts held_after_refusal = {"web1.example.test", "db2.example.test"};
  // The membership's state as a release that kept no record of what its
  // short names stood for wrote it; a refresh while the name still finds
  // one host comes before the directory changes.
  bool unrecorded = false;
};

void PrintTo(const HostRow& row, std::ostream* os) { *os << row.name; }

Texts SudoHosts(const Sim& sim) {
  freeipa::SudoruleShowArgs args{.Cn = "ops"};
  freeipa::SudoruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->SudoruleShow(&args, &opt);
  return res.ok() ? Join(res->Result.MemberhostHost, res->Result.Externalhost) : Texts{res.status().ToString()};
}

Texts HbacHosts(const Sim& sim) {
  freeipa::HbacruleShowArgs args{.Cn = "ops"};
  freeipa::HbacruleShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->HbacruleShow(&args, &opt);
  return res.ok() ? Join(res->Result.MemberhostHost, res->Result.Externalhost) : Texts{res.status().ToString()};
}

Texts HostgroupHosts(const Sim& sim) {
  freeipa::HostgroupShowArgs args{.Cn = "ops"};
  freeipa::HostgroupShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->HostgroupShow(&args, &opt);
  return res.ok() ? Join(res->Result.MemberHost) : Texts{res.status().ToString()};
}

// The managers of bastion.example.test other than itself.
Texts Managers(const Sim& sim) {
  freeipa::HostShowArgs args{.Fqdn = "bastion.example.test"};
  freeipa::HostShowOptionalArgs opt;
  opt.All = true;
  auto res = sim.Admin()->HostShow(&args, &opt);
  if (!res.ok()) return {res.status().ToString()};
  Texts out;
  for (const auto& t : Join(res->Result.ManagedbyHost)) {
    if (t != "bastion.example.test") out.push_back(t);
  }
  return out;
}

void SeedSudoRule(const Sim& sim) {
  freeipa::SudoruleAddArgs args{.Cn = "ops"};
  ASSERT_TRUE(sim.Admin()->SudoruleAdd(&args).ok());
}
void SeedHbacRule(const Sim& sim) {
  freeipa::HbacruleAddArgs args{.Cn = "ops"};
  ASSERT_TRUE(sim.Admin()->HbacruleAdd(&args).ok());
}
void SeedHostgroup(const Sim& sim) {
  freeipa::HostgroupAddArgs args{.Cn = "ops"};
  ASSERT_TRUE(sim.Admin()->HostgroupAdd(&args).ok());
}

std::string Quoted(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
  return out + "]";
}

std::string Configured(const HostRow& row) {
  std::string config = row.config;
  if (auto at = config.find("HOSTS"); at != std::string::npos) return config.replace(at, 5, Quoted(row.names));
  return config.replace(config.find("HOST"), 4, "\"" + row.names.front() + "\"");
}

struct Parent {
  std::string type;  // "sudo_rule"
  std::function<void(const Sim&)> seed;
  std::function<Texts(const Sim&)> held;
  bool keeps_external = false;
};

std::vector<HostRow> HostRows() {
  const Parent parents[] = {
      {"sudo_rule", SeedSudoRule, SudoHosts, true},
      {"hbac_policy", SeedHbacRule, HbacHosts},
      {"hostgroup", SeedHostgroup, HostgroupHosts},
  };
  std::vector<HostRow> rows;
  for (const Parent& parent : parents) {
    const std::string membership = parent.type == "hostgroup" ? "host_hostgroup" : parent.type + "_host";
    // brackenfold's list form, where one add names several hosts.
    const std::string list = "resource \"freeipa_" + membership +
                             "_membership\" \"m\" {\n  name       = \"ops\"\n  identifier = \"web\"\n  hosts      = HOSTS\n}\n";
    // quillmoss's memberships name one host each.
    const std::string single =
        "resource \"freeipa_" + membership + "_membership\" \"m\" {\n  name = \"ops\"\n  host = HOST\n}\n";
    const std::string bf = "brackenfold_" + membership;
    const std::string qm = "quillmoss_" + membership;
    rows.push_back({bf + "_second_host_of_label", Brackenfold(), Later::kSecondHostOfLabel, parent.seed, list,
                    {"web1", "db2.example.test"}, parent.held});
    rows.push_back({qm + "_second_host_of_label", Quillmoss(), Later::kSecondHostOfLabel, parent.seed, single,
                    {"web1"}, parent.held});
    HostRow unrecorded{bf + "_unrecorded_second_host_of_label", Brackenfold(), Later::kSecondHostOfLabel,
                       parent.seed, list, {"web1", "db2.example.test"}, parent.held};
    unrecorded.unrecorded = true;
    rows.push_back(unrecorded);
    unrecorded = {qm + "_unrecorded_second_host_of_label", Quillmoss(), Later::kSecondHostOfLabel, parent.seed,
                  single, {"web1"}, parent.held};
    unrecorded.unrecorded = true;
    rows.push_back(unrecorded);
    if (parent.keeps_external) {
      rows.push_back({bf + "_external_enrolled", Brackenfold(), Later::kExternalEnrolled, parent.seed, list,
                      {"app1"}, parent.held});
      rows.push_back({qm + "_external_enrolled", Quillmoss(), Later::kExternalEnrolled, parent.seed, single,
                      {"app1"}, parent.held});
    }
    rows.push_back({bf + "_ambiguous_among_others", Brackenfold(), Later::kAmbiguousAmong, parent.seed, list,
                    {"web1.example.test", "db1", "db2.example.test"}, parent.held});
    rows.push_back({bf + "_short_of_several", Brackenfold(), Later::kShortOfSeveral, parent.seed, single,
                    {"web1.example.test"}, parent.held});
    rows.push_back({bf + "_unrecorded_several_of_label", Brackenfold(), Later::kSeveralForUnrecorded, parent.seed,
                    list, {"web1", "db2.example.test"}, parent.held});
    rows.push_back({bf + "_single_unrecorded_several_of_label", Brackenfold(), Later::kSeveralForUnrecorded,
                    parent.seed, single, {"web1"}, parent.held});
    rows.push_back({qm + "_short_id_several_of_label", Quillmoss(), Later::kSeveralForUnrecorded, parent.seed, single,
                    {"web1"}, parent.held});
    rows.push_back({qm + "_short_of_several", Quillmoss(), Later::kShortOfSeveral, parent.seed, single,
                    {"web1.example.test"}, parent.held});
  }
  // quillmoss's host names its managers in one list.
  const std::string managed = R"(resource "freeipa_host" "bastion" {
  fqdn            = "bastion.example.test"
  force           = true
  managedby_hosts = HOSTS
}
)";
  rows.push_back({"quillmoss_host_managedby_second_host_of_label", Quillmoss(), Later::kSecondHostOfLabel, nullptr,
                  managed, {"web1", "db2.example.test"}, Managers});
  rows.push_back({"quillmoss_host_managedby_ambiguous_among_others", Quillmoss(), Later::kAmbiguousAmong, nullptr,
                  managed, {"web1.example.test", "db1", "db2.example.test"}, Managers, {}});
  return rows;
}

// The address of the row's membership (or host) resource.
std::string MembershipAddress(const HostRow& row) {
  const std::string config = row.config;
  const auto type = config.find("\"freeipa_");
  const auto end = config.find('"', type + 1);
  const auto name = config.find('"', end + 1);
  return config.substr(type + 1, end - type - 1) + "." + config.substr(name + 1, config.find('"', name + 1) - name - 1);
}

class ShortHostName : public e2e::SimTest, public ::testing::WithParamInterface<HostRow> {
 protected:
  ShortHostName() : SimTest(GetParam().plugin) {}
};

TEST_P(ShortHostName, StandsForWhatWasStored) {
  const HostRow& row = GetParam();
  AddHost(*sim, "web1.example.test");
  AddHost(*sim, "db2.example.test");
  if (row.later == Later::kAmbiguousAmong) {
    AddHost(*sim, "db1.example.test");
    AddHost(*sim, "db1.other.test");
  }
  if (row.seed) row.seed(*sim);
  if (HasFatalFailure()) return;
  ws->WriteConfig(Configured(row));

  if (row.later == Later::kAmbiguousAmong) {
    // FreeIPA adds the others, then refuses the ambiguous name; the state
    // records what went in, so that the destroy takes it off. The apply
    // names the refused name.
    HostRun r = MustFail({"apply"});
    EXPECT_THAT(r.err, HasSubstr("db1"));
    EXPECT_THAT(row.held(*sim), UnorderedElementsAreArray(row.held_after_refusal));
  } else if (row.later == Later::kShortOfSeveral) {
    Must({"apply"});
    const Texts stored = row.held(*sim);
    AddHost(*sim, "web1.other.test");
    HostRow shortened = row;
    shortened.names = {"web1"};
    ws->WriteConfig(Configured(shortened));
    HostRun plan = MustFail({"plan"});
    EXPECT_THAT(plan.out, Not(HasSubstr("must be replaced")));
    EXPECT_THAT(plan.err, HasSubstr("name the host in full"));
    EXPECT_THAT(row.held(*sim), UnorderedElementsAreArray(stored));
    return;  // a destroy like the other rows'
  } else if (row.later == Later::kSeveralForUnrecorded) {
    Must({"apply"});
    const Texts stored = row.held(*sim);
    const std::string address = MembershipAddress(row);
    std::string why;
    auto attributes = AttributesInState(*ws, address);
    ASSERT_TRUE(attributes);
    const std::string id = (*attributes)["id"].as_string();
    // An older state: without the private record, and quillmoss's
    // identifier naming the short name.
    if (ProgramName(row.plugin) == "quillmoss") {
      ASSERT_TRUE(SetIdInState(*ws, address, id.substr(0, id.rfind('/') + 1) + "web1", &why)) << why;
    }
    ASSERT_TRUE(ForgetPrivateState(*ws, address, &why)) << why;
    AddHost(*sim, "web1.other.test");
    HostRun refresh = MustFail({"refresh"});
    EXPECT_THAT(refresh.err, HasSubstr("(\"web1.example.test\" is the member held now)"));
    // Naming the host in full, which the configuration may do already, does
    // not mend a state: the refusal says what does.
    EXPECT_THAT(refresh.err, HasSubstr("run terraform destroy -refresh=false, or terraform state rm and an import by "
                                       "the full name"));
    EXPECT_TRUE(AttributesInState(*ws, address)) << "the refresh dropped it";
    EXPECT_THAT(row.held(*sim), UnorderedElementsAreArray(stored));
    Must({"destroy", "-refresh=false"});
    EXPECT_THAT(row.held(*sim), IsEmpty());
    return;
  } else {
    Must({"apply"});
    const Texts stored = row.held(*sim);
    if (row.unrecorded) {
      std::string why;
      ASSERT_TRUE(ForgetPrivateState(*ws, MembershipAddress(row), &why)) << why;
      Must({"refresh"});
    }
    if (row.later == Later::kSecondHostOfLabel) {
      AddHost(*sim, "web1.other.test");
    } else {
      ASSERT_THAT(stored, ::testing::ElementsAre("app1"));
      AddHost(*sim, "app1.example.test");
    }
    // Nothing changed what the parent holds: the plan is empty.
    HostRun plan = Must({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << plan.Text();
    EXPECT_THAT(row.held(*sim), UnorderedElementsAreArray(stored));
    Must({"apply"});
    EXPECT_THAT(row.held(*sim), UnorderedElementsAreArray(stored));
  }

  Must({"destroy"});
  if (row.seed) {
    EXPECT_THAT(row.held(*sim), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryHostMembership, ShortHostName, ::testing::ValuesIn(HostRows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace stored_names_test
}  // namespace properties
