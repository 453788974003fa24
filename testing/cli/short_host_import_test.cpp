// Through the real Terraform CLI: host memberships created with a host's
// short name, respelled in full (an ordinary refactor): one apply that sends
// nothing, then no change, another host of that label enrolled or not.
// Then configured short again, taken out of the state and imported by the
// host's full name, as an operator adopts them. The host stays on each
// parent throughout: quillmoss plans nothing; brackenfold, whose protocol
// lets no plan keep another spelling than the configured one, plans an
// update in place that sends nothing. Either way no member command reaches
// the server, and the plan after the apply is empty. While another host
// shares the short name, the plan fails (FreeIPA would refuse the name)
// instead of replacing the memberships. Last, in a state that names the
// host by its short name with nothing to say which host it stood for (an
// identifier an older release wrote, no private record): once another host
// shares the label, a refresh and an import by the short name fail with
// FreeIPA's reason, the state keeps the memberships; one taken out of the
// state and imported by the full name plans nothing, and a destroy without
// refresh takes the host off each parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "freeipa/json.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

struct Membership {
  std::string type;    // "freeipa_host_hostgroup_membership"
  std::string parent;  // seeded
  std::string code;    // the host's kind code in the identifier
};

// The three parents that take hosts, each with a membership of web1.
const std::vector<Membership>& Memberships() {
  static const std::vector<Membership> m = {{"freeipa_host_hostgroup_membership", "webservers", "h"},
                                            {"freeipa_hbac_policy_host_membership", "allow_web", "h"},
                                            {"freeipa_sudo_rule_host_membership", "ops", "srh"}};
  return m;
}

void Seed(const e2e::Sim& sim) {
  auto must = [](const freeipa::Status& status) { ASSERT_TRUE(status.ok()) << status.ToString(); };
  const auto admin = sim.Admin();
  freeipa::HostAddArgs host{.Fqdn = "web1.example.test"};
  freeipa::HostAddOptionalArgs host_opt;
  host_opt.Force = true;
  must(admin->HostAdd(&host, &host_opt).status());
  freeipa::HostgroupAddArgs hostgroup{.Cn = "webservers"};
  must(admin->HostgroupAdd(&hostgroup).status());
  freeipa::HbacruleAddArgs hbac{.Cn = "allow_web"};
  must(admin->HbacruleAdd(&hbac).status());
  freeipa::SudoruleAddArgs sudo{.Cn = "ops"};
  must(admin->SudoruleAdd(&sudo).status());
}

void AddHost(const e2e::Sim& sim, const std::string& fqdn) {
  freeipa::HostAddArgs host{.Fqdn = fqdn};
  freeipa::HostAddOptionalArgs opt;
  opt.Force = true;
  auto added = sim.Admin()->HostAdd(&host, &opt);
  ASSERT_TRUE(added.ok()) << added.status().ToString();
}

// The hosts the three parents hold, members and external hosts.
std::vector<std::string> HostsHeld(const e2e::Sim& sim) {
  const auto admin = sim.Admin();
  std::vector<std::string> out;
  auto take = [&](const freeipa::OptionalTexts& texts) {
    for (const auto& t : texts.value_or({})) out.push_back(t);
  };
  freeipa::HostgroupShowArgs hostgroup{.Cn = "webservers"};
  if (auto r = admin->HostgroupShow(&hostgroup); r.ok()) take(r->Result.MemberHost);
  freeipa::HbacruleShowArgs hbac{.Cn = "allow_web"};
  if (auto r = admin->HbacruleShow(&hbac); r.ok()) take(r->Result.MemberhostHost);
  freeipa::SudoruleShowArgs sudo{.Cn = "ops"};
  if (auto r = admin->SudoruleShow(&sudo); r.ok()) {
    take(r->Result.MemberhostHost);
    take(r->Result.Externalhost);
  }
  return out;
}

// Rewrites the state in `dir` as a release that named each membership's host
// by its short name left it: the identifier names "web1", and no private
// record says which host that stood for.
void ShortNameWithoutRecord(const std::string& dir) {
  using freeipa::Json;
  const std::string path = dir + "/terraform.tfstate";
  auto state = Json::Parse(testkit::ReadFile(path));
  ASSERT_TRUE(state.ok() && state->kind() == Json::Kind::kObject) << "the state does not read";
  auto& object = state->as_object();
  object["serial"] = Json(static_cast<long long>(object["serial"].as_number()) + 1);
  for (auto& r : object["resources"].as_array()) {
    for (auto& instance : r.as_object()["instances"].as_array()) {
      auto& o = instance.as_object();
      o.erase("private");
      auto& attributes = o["attributes"].as_object();
      const std::string id = attributes["id"].as_string();
      attributes["id"] = Json(id.substr(0, id.rfind('/') + 1) + "web1");
    }
  }
  auto text = state->Dump();
  ASSERT_TRUE(text.ok()) << text.status().ToString();
  std::ofstream(path, std::ios::trunc) << *text;
}

// The requests since the log was cleared that change a parent's members.
std::vector<std::string> MemberChanges(const e2e::Sim& sim) {
  std::vector<std::string> out;
  for (const auto& request : sim.Requests()) {
    const std::string method = request.as_object().at("method").as_string();
    if (method.find("_add_") != std::string::npos || method.find("_remove_") != std::string::npos ||
        method.ends_with("_mod")) {
      out.push_back(method);
    }
  }
  return out;
}

class ShortHostImport : public ::testing::TestWithParam<const Program*> {};

TEST_P(ShortHostImport, KeepsTheHostOnItsParents) {
  const Program& program = *GetParam();
  const std::string terraform = FindTerraform();
  if (terraform.empty()) GTEST_SKIP() << "no terraform on PATH";
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_TRUE(sim) << why;
  Seed(*sim);
  if (HasFatalFailure()) return;
  testkit::ScratchDir scratch("cli-short-host-" + program.name);
  TerraformCli cli(terraform, scratch, *sim);
  const std::string dir = scratch.Path("work");
  std::filesystem::create_directories(dir);
  auto configure = [&](const std::string& host) {
    std::string config = program.preamble;
    for (const auto& m : Memberships()) {
      config += "\nresource \"" + m.type + "\" \"m\" {\n  name = \"" + m.parent + "\"\n  host = \"" + host + "\"\n}\n";
    }
    scratch.WriteFile("work/main.tf", config);
  };
  configure("web1");

  int step = 0;
  auto run = [&](const std::vector<std::string>& args) {
    return cli.Run(dir, args, std::to_string(++step) + "-" + args.front());
  };
  auto must = [&](const std::vector<std::string>& args) {
    testkit::HostRun r = run(args);
    EXPECT_EQ(r.code, 0) << args.front() << "\n" << r.Text();
    return r.code == 0;
  };

  auto other_host = [&](bool enrolled) {
    if (enrolled) return AddHost(*sim, "web1.other.test");
    freeipa::HostDelArgs gone{.Fqdn = {"web1.other.test"}};
    ASSERT_TRUE(sim->Admin()->HostDel(&gone).ok());
  };

  ASSERT_TRUE(must({"apply", "-auto-approve"}));
  configure("web1.example.test");
  sim->ClearLog();
  ASSERT_TRUE(must({"apply", "-auto-approve"}));
  EXPECT_EQ(MemberChanges(*sim), std::vector<std::string>{});
  other_host(true);
  if (HasFatalFailure()) return;
  testkit::HostRun respelled = run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(respelled.code, 0) << respelled.Text();
  other_host(false);

  configure("web1");
  for (const auto& m : Memberships()) {
    const std::string address = m.type + ".m";
    ASSERT_TRUE(must({"state", "rm", address}));
    ASSERT_TRUE(must({"import", address, m.parent + "/" + m.code + "/web1.example.test"}));
  }
  other_host(true);
  if (HasFatalFailure()) return;
  testkit::HostRun several = run({"plan"});
  EXPECT_EQ(several.code, 1) << several.Text();
  EXPECT_EQ(several.out.find("must be replaced"), std::string::npos) << several.out;
  EXPECT_NE(several.err.find("name the host in full"), std::string::npos) << several.err;
  other_host(false);

  sim->ClearLog();
  testkit::HostRun plan = run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.out.find("must be replaced"), std::string::npos) << plan.out;
  // quillmoss: no parent holds an external host of either spelling, so
  // nothing is planned; brackenfold's update in place sends nothing.
  if (&program == &Quillmoss()) {
    EXPECT_EQ(plan.code, 0) << plan.Text();
  } else {
    EXPECT_TRUE(plan.code == 0 || plan.code == 2) << plan.Text();
  }
  ASSERT_TRUE(must({"apply", "-auto-approve"}));
  EXPECT_EQ(MemberChanges(*sim), std::vector<std::string>{});
  testkit::HostRun after = run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(after.code, 0) << after.Text();
  EXPECT_EQ(HostsHeld(*sim), std::vector<std::string>(3, "web1.example.test"));

  // The short name without its record, and another host under its label:
  // FreeIPA would refuse the name, so no read takes the host for gone.
  ShortNameWithoutRecord(dir);
  other_host(true);
  if (HasFatalFailure()) return;
  // Terraform wraps its error texts at spaces.
  auto unwrapped = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  // A refresh writes the state it read (a plan refreshes alike).
  testkit::HostRun refused = run({"refresh"});
  EXPECT_EQ(refused.code, 1) << refused.Text();
  EXPECT_NE(unwrapped(refused.err).find("(\"web1.example.test\" is the member held now)"), std::string::npos)
      << refused.err;
  // The configuration naming the host in full would not mend the state: the
  // refusal says what does, and both remedies are tried below.
  EXPECT_NE(unwrapped(refused.err)
                .find("run terraform destroy -refresh=false, or terraform state rm and an import by the full name"),
            std::string::npos)
      << refused.err;
  testkit::HostRun listed = run({"state", "list"});
  for (const auto& m : Memberships()) {
    EXPECT_NE(listed.out.find(m.type + ".m\n"), std::string::npos) << m.type << " left the state\n" << listed.out;
  }
  const Membership& sudo = Memberships().back();
  scratch.WriteFile("work/imported.tf", "resource \"" + sudo.type + "\" \"imported\" {\n  name = \"" + sudo.parent +
                                            "\"\n  host = \"web1\"\n}\n");
  testkit::HostRun imported = run({"import", sudo.type + ".imported", sudo.parent + "/" + sudo.code + "/web1"});
  EXPECT_EQ(imported.code, 1) << imported.Text();
  EXPECT_NE(unwrapped(imported.err).find("name the host in full"), std::string::npos) << imported.err;
  // One membership given up and imported by the full name, and configured
  // so: its plan is empty. The others keep the short name.
  const Membership& hostgroup = Memberships().front();
  const std::string hostgroup_address = hostgroup.type + ".m";
  ASSERT_TRUE(must({"state", "rm", hostgroup_address}));
  std::string in_full = testkit::ReadFile(dir + "/main.tf");
  const std::string block = "\"" + hostgroup.parent + "\"\n  host = \"web1\"";
  ASSERT_NE(in_full.find(block), std::string::npos) << in_full;
  in_full.replace(in_full.find(block), block.size(), "\"" + hostgroup.parent + "\"\n  host = \"web1.example.test\"");
  scratch.WriteFile("work/main.tf", in_full);
  ASSERT_TRUE(
      must({"import", hostgroup_address, hostgroup.parent + "/" + hostgroup.code + "/web1.example.test"}));
  testkit::HostRun adopted = run({"plan", "-detailed-exitcode", "-target", hostgroup_address});
  EXPECT_EQ(adopted.code, 0) << adopted.Text();
  // A destroy that reads nothing first takes off the host each parent holds
  // under the label.
  ASSERT_TRUE(must({"destroy", "-refresh=false", "-auto-approve"}));
  EXPECT_EQ(HostsHeld(*sim), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ShortHostImport, ::testing::Values(&Quillmoss(), &Brackenfold()),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace cli
