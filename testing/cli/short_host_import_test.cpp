// Through the real Terraform CLI: host memberships configured with a host's
// short name, taken out of the state and imported by the host's full name,
// as an operator adopts them. The host stays on each parent throughout:
// quillmoss plans nothing; brackenfold, whose protocol lets no plan keep
// another spelling than the configured one, plans an update in place that
// sends nothing. Either way no member command reaches the server, and the
// plan after the apply is empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  std::string config = program.preamble;
  for (const auto& m : Memberships()) {
    config += "\nresource \"" + m.type + "\" \"m\" {\n  name = \"" + m.parent + "\"\n  host = \"web1\"\n}\n";
  }
  scratch.WriteFile("work/main.tf", config);

  int step = 0;
  auto run = [&](const std::vector<std::string>& args) {
    return cli.Run(dir, args, std::to_string(++step) + "-" + args.front());
  };
  auto must = [&](const std::vector<std::string>& args) {
    testkit::HostRun r = run(args);
    EXPECT_EQ(r.code, 0) << args.front() << "\n" << r.Text();
    return r.code == 0;
  };

  ASSERT_TRUE(must({"apply", "-auto-approve"}));
  for (const auto& m : Memberships()) {
    const std::string address = m.type + ".m";
    ASSERT_TRUE(must({"state", "rm", address}));
    ASSERT_TRUE(must({"import", address, m.parent + "/" + m.code + "/web1.example.test"}));
  }

  sim->ClearLog();
  testkit::HostRun plan = run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.out.find("must be replaced"), std::string::npos) << plan.out;
  if (&program == &Quillmoss()) {
    EXPECT_EQ(plan.code, 0) << plan.Text();
  } else {
    EXPECT_TRUE(plan.code == 0 || plan.code == 2) << plan.Text();
  }
  ASSERT_TRUE(must({"apply", "-auto-approve"}));
  EXPECT_EQ(MemberChanges(*sim), std::vector<std::string>{});
  testkit::HostRun after = run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(after.code, 0) << after.Text();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ShortHostImport, ::testing::Values(&Quillmoss(), &Brackenfold()),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace cli
