// Through the real Terraform CLI: an update that FreeIPA ran but whose
// reply never came leaves a state from which a roll-back of the
// configuration puts back what it says. A sudo rule and an HBAC policy are
// enabled and a user's account enabled, each update losing its reply, then
// cut by Ctrl-C once FreeIPA ran it, then losing its reply in an apply
// without a refresh whose read after it fails too; each time the
// configuration is rolled back. Beside them in the applies with a refresh,
// the framework half's group and host take a description and a DNS record
// a TTL where they had none. After every apply that reports success the
// server holds what the configuration says, and the plan is empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/sim_activity.h"
#include "testing/cli/terraform_cli.h"
#include "testing/cli/work_folder.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

const char* Bool(bool b) { return b ? "true" : "false"; }

// `on`: the rules and the account enabled, and the sudo rule described
// (a value the roll-back leaves out); `described`: the group and the host
// have a description, the record a TTL.
std::string Config(bool on, bool described) {
  const std::string description = described ? "  description = \"staff\"\n" : "";
  return std::string("resource \"freeipa_sudo_rule\" \"r\" {\n  name = \"lu-sudo\"\n  enabled = ") + Bool(on) +
         "\n" + (on ? "  description = \"open\"\n" : "") + "}\n"
         "resource \"freeipa_hbac_policy\" \"r\" {\n  name = \"lu-hbac\"\n  enabled = " + Bool(on) + "\n}\n"
         "resource \"freeipa_user\" \"r\" {\n  name = \"luser\"\n  first_name = \"L\"\n  last_name = \"U\"\n"
         "  account_disabled = " + Bool(!on) + "\n}\n"
         "resource \"freeipa_group\" \"r\" {\n  cn = \"lu-group\"\n" + description + "}\n"
         "resource \"freeipa_host\" \"r\" {\n  fqdn = \"lu.example.test\"\n  force = true\n" + description + "}\n"
         "resource \"freeipa_dns_record\" \"r\" {\n  idnsname = \"lu\"\n  dnszoneidnsname = \"example.test.\"\n"
         "  type = \"A\"\n  records = [\"192.0.2.7\"]\n" + (described ? "  dnsttl = 600\n" : "") + "}\n";
}

// The next `method` is answered with a FreeIPA error; nothing runs.
std::string Refuse(const std::string& method) {
  return R"({"kind": "rpc_body", "method": ")" + method +
         R"(", "body": "{\"result\": null, \"error\": {\"code\": 903, \"name\": \"InternalError\", )"
         R"(\"message\": \"refused by the test\", \"data\": {}}}"})";
}

// The legacy half's updates, which every step cuts; the framework half's,
// which the steps with a refresh cut too.
const std::vector<std::string> kUpdates = {"sudorule_mod", "hbacrule_mod", "user_mod"};
const std::vector<std::string> kFrameworkUpdates = {"group_mod", "host_mod", "dnsrecord_mod"};

class CliLostUpdate : public CliSimTest {
 protected:
  // What the server holds matches Config(on, described).
  void ExpectHeld(bool on, bool described, const std::string& when) const {
    SCOPED_TRACE(when);
    const auto admin = sim_->Admin();
    freeipa::SudoruleShowArgs sudo{.Cn = "lu-sudo"};
    auto sudo_shown = admin->SudoruleShow(&sudo);
    ASSERT_TRUE(sudo_shown.ok()) << sudo_shown.status().ToString();
    EXPECT_EQ(sudo_shown->Result.Ipaenabledflag.value_or(false), on) << "sudo rule enabled";
    EXPECT_EQ(sudo_shown->Result.Description ? std::string(*sudo_shown->Result.Description) : "", on ? "open" : "")
        << "sudo rule description";
    freeipa::HbacruleShowArgs hbac{.Cn = "lu-hbac"};
    auto hbac_shown = admin->HbacruleShow(&hbac);
    ASSERT_TRUE(hbac_shown.ok()) << hbac_shown.status().ToString();
    EXPECT_EQ(hbac_shown->Result.Ipaenabledflag.value_or(false), on) << "HBAC policy enabled";
    freeipa::UserShowArgs user;
    freeipa::UserShowOptionalArgs user_opt{.UID = "luser", .All = true};
    auto user_shown = admin->UserShow(&user, &user_opt);
    ASSERT_TRUE(user_shown.ok()) << user_shown.status().ToString();
    EXPECT_EQ(user_shown->Result.Nsaccountlock.value_or(false), !on) << "account disabled";
    freeipa::GroupShowArgs group{.Cn = "lu-group"};
    auto group_shown = admin->GroupShow(&group);
    ASSERT_TRUE(group_shown.ok()) << group_shown.status().ToString();
    EXPECT_EQ(group_shown->Result.Description ? std::string(*group_shown->Result.Description) : "",
              described ? "staff" : "")
        << "group description";
    freeipa::HostShowArgs host{.Fqdn = "lu.example.test"};
    auto host_shown = admin->HostShow(&host);
    ASSERT_TRUE(host_shown.ok()) << host_shown.status().ToString();
    EXPECT_EQ(host_shown->Result.Description ? std::string(*host_shown->Result.Description) : "",
              described ? "staff" : "")
        << "host description";
    freeipa::DnsrecordShowArgs record{.Idnsname = freeipa::Json("lu")};
    freeipa::DnsrecordShowOptionalArgs record_opt{.Dnszoneidnsname = freeipa::Json("example.test."), .All = true};
    auto record_shown = admin->DnsrecordShow(&record, &record_opt);
    ASSERT_TRUE(record_shown.ok()) << record_shown.status().ToString();
    EXPECT_EQ(record_shown->Result.Dnsttl.value_or(0), described ? 600 : 0) << "record TTL";
  }

  // Applies the roll-back and checks it, then that the plan (with `args`)
  // is empty.
  void RollBack(WorkFolder& folder, const std::vector<std::string>& args, const std::string& after) {
    folder.Configure(Config(false, false));
    std::vector<std::string> apply = {"apply", "-auto-approve"};
    apply.insert(apply.end(), args.begin(), args.end());
    ASSERT_TRUE(folder.Must(apply)) << "the roll-back after " << after;
    ExpectHeld(false, false, "after the roll-back of " + after);
    std::vector<std::string> plan = {"plan", "-detailed-exitcode"};
    plan.insert(plan.end(), args.begin(), args.end());
    testkit::HostRun planned = folder.Run(plan);
    EXPECT_EQ(planned.code, 0) << "the plan after the roll-back of " << after << "\n" << planned.Text();
  }

  // A fault of `kind` ("reset", "hold") on every request of `methods`.
  void Arm(const char* kind, const std::vector<std::string>& methods) const {
    for (const auto& method : methods) {
      sim_->Fault(R"({"kind": ")" + std::string(kind) + R"(", "method": ")" + method + R"("})");
    }
  }

  void ClearFaults() const {
    sim_->Post("/_sim/fault/clear");
    sim_->Post("/_sim/fault/release");
    sim_->WaitUntilAnswered();
  }
};

TEST_F(CliLostUpdate, RollBackPutsBackWhatTheConfigurationSays) {
  freeipa::DnszoneAddArgs zone;
  freeipa::DnszoneAddOptionalArgs zone_opt{.Idnsname = freeipa::Json("example.test."), .SkipOverlapCheck = true};
  ASSERT_TRUE(sim_->Admin()->DnszoneAdd(&zone, &zone_opt).ok());
  testkit::ScratchDir scratch("cli-lost-update");
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, Quillmoss());
  folder.Configure(Config(false, false));
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  ExpectHeld(false, false, "after the create");

  // Each update's reply lost after FreeIPA ran it.
  folder.Configure(Config(true, true));
  Arm("reset", kUpdates);
  Arm("reset", kFrameworkUpdates);
  testkit::HostRun lost = folder.Run({"apply", "-auto-approve"});
  EXPECT_NE(lost.code, 0) << lost.Text();
  ClearFaults();
  ExpectHeld(true, true, "after the lost replies");
  RollBack(folder, {}, "the lost replies");

  // Ctrl-C once FreeIPA ran each update, its reply held back.
  folder.Configure(Config(true, true));
  Arm("hold", kUpdates);
  Arm("hold", kFrameworkUpdates);
  const size_t updates = kUpdates.size() + kFrameworkUpdates.size();
  testkit::HostRun cut =
      folder.Run({"apply", "-auto-approve"}, [&] { return ReadActivity(*sim_).held.size() == updates; });
  EXPECT_NE(cut.code, 0) << cut.Text();
  ClearFaults();
  ExpectHeld(true, true, "after Ctrl-C");
  RollBack(folder, {}, "the updates cut by Ctrl-C");

  // Without a refresh, each reply lost and the read that would settle it
  // refused: the roll-back, without a refresh too, still sends what the
  // configuration says.
  folder.Configure(Config(true, false));
  Arm("reset", kUpdates);
  for (const char* show : {"sudorule_show", "hbacrule_show", "user_show"}) sim_->Fault(Refuse(show));
  testkit::HostRun unread = folder.Run({"apply", "-auto-approve", "-refresh=false"});
  EXPECT_NE(unread.code, 0) << unread.Text();
  ClearFaults();
  ExpectHeld(true, false, "after the lost replies whose read failed too");
  RollBack(folder, {"-refresh=false"}, "the lost replies whose read failed too");
  testkit::HostRun refreshed = folder.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(refreshed.code, 0) << refreshed.Text();

  ASSERT_TRUE(folder.Must({"destroy", "-auto-approve"}));
}

}  // namespace
}  // namespace cli
