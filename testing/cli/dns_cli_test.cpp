// Through the real Terraform CLI: DNS values several parties share. A
// brackenfold record taken out of the state and imported beside another
// resource's value and an administrator's adopts none of them, so a destroy
// right after the import takes none off. A quillmoss zone whose state holds
// a serial (an older release stored the configured one) is never replaced
// while that serial is configured: FreeIPA refuses any serial sent, so the
// plan fails before the old zone is deleted. Asserted on the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/cli/work_folder.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

using freeipa::Json;

using CliDns = CliSimTest;

// The A values under `name`, sorted.
std::vector<std::string> Addresses(const e2e::Sim& sim, const std::string& name) {
  freeipa::DnsrecordShowArgs args{.Idnsname = Json(name)};
  freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = Json("example.test.")};
  auto shown = sim.Admin()->DnsrecordShow(&args, &opt);
  if (!shown.ok()) return {shown.status().ToString()};
  auto values = shown->Result.Arecord.value_or(std::vector<std::string>{});
  std::sort(values.begin(), values.end());
  return values;
}

TEST_F(CliDns, ImportedRecordTakesNoneOfTheNamesValues) {
  const auto admin = sim_->Admin();
  freeipa::DnszoneAddArgs zone;
  freeipa::DnszoneAddOptionalArgs zone_opt{.Idnsname = Json("example.test")};
  ASSERT_TRUE(admin->DnszoneAdd(&zone, &zone_opt).ok());
  testkit::ScratchDir scratch("cli-dns-record");
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, Brackenfold());
  folder.Configure(R"(
resource "freeipa_dns_record" "r" {
  zone_name = "example.test."
  name      = "www"
  type      = "A"
  records   = ["192.0.2.10"]
  ttl       = 300
}
resource "freeipa_dns_record" "shared" {
  zone_name      = "example.test."
  name           = "www"
  type           = "A"
  records        = ["192.0.2.20"]
  set_identifier = "shared"
}
)");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));
  freeipa::DnsrecordAddArgs add{.Idnsname = Json("www")};
  freeipa::DnsrecordAddOptionalArgs by_hand{.Dnszoneidnsname = Json("example.test."),
                                            .Arecord = std::vector<std::string>{"192.0.2.99"}};
  ASSERT_TRUE(admin->DnsrecordAdd(&add, &by_hand).ok());

  ASSERT_TRUE(folder.Must({"state", "rm", "freeipa_dns_record.r"}));
  ASSERT_TRUE(folder.Must({"import", "freeipa_dns_record.r", "example.test._www_A"}));
  ASSERT_TRUE(folder.Must({"destroy", "-auto-approve"}));
  // The shared resource took its own value off; the import owned none.
  EXPECT_EQ(Addresses(*sim_, "www"), (std::vector<std::string>{"192.0.2.10", "192.0.2.99"}));
}

TEST_F(CliDns, ZoneWithAStoredSerialIsNotReplaced) {
  testkit::ScratchDir scratch("cli-dns-zone");
  TerraformCli cli(terraform_, scratch, *sim_);
  WorkFolder folder(cli, scratch, Quillmoss());
  const std::string zone = "resource \"freeipa_dns_zone\" \"z\" {\n  zone_name = \"example.org.\"\n";
  folder.Configure(zone + "}\n");
  ASSERT_TRUE(folder.Must({"apply", "-auto-approve"}));

  // The serial an older release stored from the configuration, unsent.
  auto state = Json::Parse(testkit::ReadFile(folder.StatePath()));
  ASSERT_TRUE(state.ok());
  auto& root = state->as_object();
  root["serial"] = Json(static_cast<long long>(root["serial"].as_number()) + 1);
  auto& instance = root["resources"].as_array().at(0).as_object()["instances"].as_array().at(0).as_object();
  instance["attributes"].as_object()["soa_serial_number"] = Json(2026121601);
  auto text = state->Dump();
  ASSERT_TRUE(text.ok());
  scratch.WriteFile("work/terraform.tfstate", *text);
  folder.Configure(zone + "  soa_serial_number = 2026121601\n}\n");

  sim_->ClearLog();
  testkit::HostRun replaced = folder.Run({"apply", "-replace=freeipa_dns_zone.z", "-auto-approve"});
  EXPECT_EQ(replaced.code, 1) << replaced.Text();
  EXPECT_NE(replaced.err.find("FreeIPA keeps a zone's serial itself"), std::string::npos) << replaced.err;
  EXPECT_TRUE(sim_->Requests("dnszone_del").empty());
  EXPECT_TRUE(sim_->Requests("dnszone_add").empty());
}

}  // namespace
}  // namespace cli
