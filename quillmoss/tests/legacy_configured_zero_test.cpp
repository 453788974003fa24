// A 0 configured on a legacy type is a value FreeIPA stores: taken out of
// the configuration it is cleared on the server, and a 0 an earlier release
// kept in the state for a cleared value does not stop a configured one.
#include <gmock/gmock.h>

#include <functional>

#include "quillmoss/tests/e2e_kit.h"
#include "quillmoss/tests/state_file.h"

namespace quillmoss::e2e {
namespace {

using ::testing::HasSubstr;

struct ZeroRow {
  const char* type;
  const char* attribute;
  // The resource's block, with `line` in it.
  std::function<std::string(const std::string& line)> config;
  std::function<std::optional<int64_t>(const Sim&)> on_server;
};

const ZeroRow kRows[] = {
    {"freeipa_sudo_rule", "order",
     [](const std::string& line) { return "resource \"freeipa_sudo_rule\" \"r\" {\n  name = \"ops\"\n" + line + "}\n"; },
     [](const Sim& sim) -> std::optional<int64_t> {
       freeipa::SudoruleShowArgs args{.Cn = "ops"};
       auto shown = sim.Admin()->SudoruleShow(&args, nullptr);
       EXPECT_TRUE(shown.ok());
       return shown.ok() ? shown->Result.Sudoorder : std::nullopt;
     }},
    {"freeipa_dns_zone", "ttl",
     [](const std::string& line) {
       return "resource \"freeipa_dns_zone\" \"r\" {\n  zone_name = \"example.org\"\n" + line + "}\n";
     },
     [](const Sim& sim) -> std::optional<int64_t> {
       freeipa::DnszoneShowArgs args;
       freeipa::DnszoneShowOptionalArgs opt{.Idnsname = freeipa::Json("example.org."), .All = true};
       auto shown = sim.Admin()->DnszoneShow(&args, &opt);
       EXPECT_TRUE(shown.ok());
       return shown.ok() ? shown->Result.Dnsttl : std::nullopt;
     }},
};

class ConfiguredZeroTest : public SimTest {
 protected:
  // Writes `value` for the attribute into the state file, as an earlier
  // release's apply left it for a value taken out of the configuration.
  void StoreInState(const ZeroRow& row, const freeipa::Json& value) {
    freeipa::Json state = ReadState(*ws);
    ASSERT_EQ(state.kind(), freeipa::Json::Kind::kObject);
    auto& instance = OnlyInstance(state);
    instance.at("attributes").as_object()[row.attribute] = value;
    instance.erase("private");
    freeipa::Status written = WriteState(*ws, state);
    ASSERT_TRUE(written.ok()) << written.ToString();
  }
};

TEST_F(ConfiguredZeroTest, ZeroIsSentAndCleared) {
  for (const ZeroRow& row : kRows) {
    SCOPED_TRACE(row.type);
    const std::string zero = std::string("  ") + row.attribute + " = 0\n";
    ws->WriteConfig(row.config(zero));
    Must({"apply"});
    EXPECT_EQ(row.on_server(*sim), 0);
    EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

    // Taken out of the configuration: cleared on the server.
    ws->WriteConfig(row.config(""));
    HostRun r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
    EXPECT_EQ(row.on_server(*sim), std::nullopt);
    EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

    // A 0 in the state that no configuration set stands for no value: it
    // plans nothing while none is configured, and a configured 0 is sent.
    ASSERT_NO_FATAL_FAILURE(StoreInState(row, freeipa::Json(0)));
    EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);
    ws->WriteConfig(row.config(zero));
    r = Must({"apply"});
    EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed."));
    EXPECT_EQ(row.on_server(*sim), 0);
    EXPECT_EQ(Must({"plan", "-detailed-exitcode"}).code, 0);

    Must({"destroy"});
  }
}

}  // namespace
}  // namespace quillmoss::e2e
