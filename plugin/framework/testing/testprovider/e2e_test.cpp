// The framework end to end: fw_testprovider driven by the host harness over
// protocol 5 and protocol 6, with the host's own checks on every answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "plugin/framework/testing/testprovider/host_env.h"

namespace fwtest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Both arguments are pasted into the text as they are, so `extra` must be complete HCL lines. The
// member and the data source refer to attributes of the thing, which makes the host handle the
// thing first. With the name "alpha" the member's group becomes "alpha", so a changed thing id
// reaches the member too.
std::string ThingConfig(const std::string& name, const std::string& extra) {
  return R"(
resource "fwtest_thing" "a" {
  name        = ")" +
         name + R"("
  )" + extra +
         R"(
}

resource "fwtest_member" "m" {
  group = fwtest_thing.a.id
  users = ["u1"]
}

data "fwtest_thing" "d" {
  name = fwtest_thing.a.name
}
)";
}

// Keeps log order and gives the bare RPC name for a record without an address. It serves as
// failure text, to show which calls did happen.
std::vector<std::string> Calls(const std::vector<RpcRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.rpc + (r.addr.empty() ? "" : " " + r.addr));
  return out;
}

// The first match in log order wins, so tests that repeat a command clear the log first. The
// record is returned as a copy because callers pass in the temporary vector from Rpcs.
std::optional<RpcRecord> Find(const std::vector<RpcRecord>& records, const std::string& rpc,
                              const std::string& addr) {
  for (const auto& r : records) {
    if (r.rpc == rpc && r.addr == addr) return r;
  }
  return std::nullopt;
}

// Plan output with runs of spaces squeezed, so lines do not depend on the
// alignment the host picks.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A space is dropped only when the last kept character is a space too, so one space of each
    // run stays and newlines are untouched: "name   = x" becomes "name = x".
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// Each test builds its own HostEnv, so state, store and logs are not carried from one test to the
// next. The parameter is the protocol version, and gtest sets it before the fixture is
// constructed, so the member initializer can read it.
class FrameworkE2E : public ::testing::TestWithParam<int> {
 protected:
  HostEnv env_{GetParam()};

  // For commands that have to succeed. A failure is recorded but does not stop the test, since
  // ASSERT macros need a void function. Plans run with -detailed-exitcode that expect changes call
  // env_.Run directly, because they exit with 2.
  HostRun Must(const std::vector<std::string>& args, const std::string& state = "state.json") {
    HostRun r = env_.Run(args, state);
    EXPECT_EQ(r.code, 0) << r.Text();
    return r;
  }
};

// One long story in which each step starts from the state and the store that the step before left
// behind, so the steps cannot be reordered or run alone.
TEST_P(FrameworkE2E, LifecycleCreateUpdateReplaceImportRefreshDestroy) {
  env_.WriteConfig(ThingConfig("alpha", R"(description = "first"
  size        = 3
  tags        = ["x", "y"]
  labels      = ["b", "a"])"));
  HostRun r = Must({"apply"});
  // The two are the thing and the member; reading a data source is not counted as an addition.
  EXPECT_THAT(r.out, HasSubstr("Apply complete! Resources: 2 added, 0 changed, 0 destroyed."));
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "id"), R"("alpha")");
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "weight"), "10");  // static default
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "enabled"), "true");
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "revision"), "1");
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "display"), R"("thing alpha")");  // planned by ModifyPlan
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "labels"), R"(["b","a"])");
  // The member is configured with `users` and not `user`, so its id is the group followed by "/m".
  EXPECT_EQ(env_.Attr("fwtest_member.m", "id"), R"("alpha/m")");
  EXPECT_EQ(env_.Attr("data.fwtest_thing.d", "description"), R"("first")");

  // With -detailed-exitcode the host exits with 0 for an empty plan, 1 for an error and 2 for
  // changes. Code 0 right after an apply shows that the provider returned what it had planned.
  r = env_.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Update in place: the computed revision is unknown, the id keeps its value.
  env_.WriteConfig(ThingConfig("alpha", R"(description = "second"
  size        = 2
  tags        = ["y", "x"]
  labels      = ["b", "a"])"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("# fwtest_thing.a will be updated in-place"));
  EXPECT_THAT(Squeezed(r.out), HasSubstr(R"(~ description = "first" -> "second")"));
  EXPECT_THAT(Squeezed(r.out), HasSubstr("~ revision = 1 -> (known after apply)"));
  // A computed id would be planned as unknown on an update unless the provider carries the old
  // value over, and it would then show up as a changed line.
  EXPECT_THAT(r.out, Not(HasSubstr("~ id")));
  EXPECT_THAT(r.out, Not(HasSubstr("~ tags")));  // a set: order is no change
  // Size went from 3 to 2. It is only a warning, so the apply still exits with 0, and it is looked
  // for in the error stream, not in the plan output.
  EXPECT_THAT(r.err, HasSubstr("Warning: Size decreasing"));
  EXPECT_THAT(r.out, HasSubstr("0 added, 1 changed, 0 destroyed"));
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "revision"), "2");

  // Replace: name requires it, and the member follows its group.
  env_.ResetRpcLog();
  env_.WriteConfig(ThingConfig("alpha2", R"(description = "second"
  size        = 2)"));
  r = Must({"apply"});
  EXPECT_THAT(r.out, HasSubstr("# fwtest_thing.a must be replaced"));
  EXPECT_THAT(Squeezed(r.out), HasSubstr(R"(~ name = "alpha" -> "alpha2" # forces replacement)"));
  // The member's group is the thing's id and requires replacement, so replacing the thing replaces
  // the member as well: two created and two destroyed.
  EXPECT_THAT(r.out, HasSubstr("2 added, 0 changed, 2 destroyed"));
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "id"), R"("alpha2")");
  // Filtering by the "plan" walk keeps out planning calls that the apply logged under other walks.
  std::optional<RpcRecord> plan = Find(env_.Rpcs("plan"), "PlanResourceChange", "fwtest_thing.a");
  ASSERT_TRUE(plan);
  // Only the name may be listed here. The dropped tags and labels change in the same plan but must
  // not force a replacement.
  EXPECT_EQ(plan->Field("requires_replace"), R"([".name"])");
  // The old object's file has to be gone, which shows that the destroy half of the replacement
  // reached the store and not just the state.
  EXPECT_FALSE(std::filesystem::exists(env_.Path("store/thing/alpha.json")));

  // Import into a second state: then planning the same configuration
  // finds nothing to do.
  env_.WriteConfig(ThingConfig("alpha2", R"(description = "second"
  size        = 2)"));
  env_.ResetRpcLog();
  // The second state file starts without resources, while the store is the same one, so the
  // objects created above can be found by their ids.
  r = Must({"import", "fwtest_thing.a", "alpha2"}, "imported.json");
  EXPECT_THAT(r.out, HasSubstr("Import successful!"));
  std::optional<RpcRecord> imported = Find(env_.Rpcs(), "ImportResourceState", "fwtest_thing.a");
  ASSERT_TRUE(imported);
  EXPECT_THAT(imported->Field("imported_resources"), HasSubstr(R"("id":"alpha2")"));
  // The import answer carries just the id. The name is still null at this point and is filled in
  // by the read that follows, which the empty plan below depends on.
  EXPECT_THAT(imported->Field("imported_resources"), HasSubstr(R"("name":null)"));
  // The import id has to be the one Create built, "alpha2" plus "/m", because it is also the key
  // in the store.
  Must({"import", "fwtest_member.m", "alpha2/m"}, "imported.json");
  r = env_.Run({"plan", "-detailed-exitcode"}, "imported.json");
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("No changes."));

  // Refresh after the object vanished: it leaves the state.
  std::filesystem::remove(env_.Path("store/thing/alpha2.json"));
  // The member stays in state because its read looks up its own stored object and does not check
  // that the group still exists.
  Must({"refresh"});
  EXPECT_FALSE(env_.InState("fwtest_thing.a"));
  EXPECT_TRUE(env_.InState("fwtest_member.m"));
  r = env_.Run({"plan", "-detailed-exitcode"});
  // Code 2 means that the plan succeeded and contains changes, here at least the creation of the
  // missing thing.
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("# fwtest_thing.a will be created"));

  env_.ResetRpcLog();
  r = Must({"destroy"});
  // The refresh already took the thing out of the state, so the member is the one resource left to
  // destroy.
  EXPECT_THAT(r.out, HasSubstr("Destroy complete! Resources: 1 destroyed."));
  EXPECT_FALSE(env_.InState("fwtest_member.m"));
  // The slash in the id "alpha2/m" appears as "%" in the file name.
  EXPECT_FALSE(std::filesystem::exists(env_.Path("store/member/alpha2%m.json")));
  // The provider asks for destroy plans, so the destroy walk plans one.
  EXPECT_TRUE(Find(env_.Rpcs("destroy-plan"), "PlanResourceChange", "fwtest_member.m"))
      << ::testing::PrintToString(Calls(env_.Rpcs()));
}

// The first apply sets the baseline of labels a, b and the default weight. The next plans are not
// applied, so each is compared with that baseline until the apply further down moves it.
TEST_P(FrameworkE2E, PlanningRules) {
  env_.WriteConfig(ThingConfig("beta", R"(labels = ["a", "b"])"));
  Must({"apply"});

  // A configured value equal to the default is no change.
  env_.WriteConfig(ThingConfig("beta", R"(labels = ["a", "b"]
  weight = 10)"));
  HostRun r = env_.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 0) << r.Text();

  // List order is a change; the default still applies to the unset weight.
  env_.WriteConfig(ThingConfig("beta", R"(labels = ["b", "a"])"));
  r = env_.Run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(r.code, 2) << r.Text();
  EXPECT_THAT(r.out, HasSubstr("# fwtest_thing.a will be updated in-place"));
  EXPECT_THAT(r.out, Not(HasSubstr("~ weight")));
  EXPECT_THAT(Squeezed(r.out), HasSubstr("~ revision = 1 -> (known after apply)"));

  // Configuring "enabled" (replace if configured) with a new value replaces;
  // removing it again plans the default back, which is a change but no
  // replacement.
  env_.WriteConfig(ThingConfig("beta", R"(labels = ["a", "b"]
  enabled = false)"));
  // Without -detailed-exitcode a plan with changes exits with 0 as well, so the code shows only
  // that planning worked.
  r = env_.Run({"plan"});
  EXPECT_EQ(r.code, 0) << r.Text();
  EXPECT_THAT(Squeezed(r.out), HasSubstr("~ enabled = true -> false # forces replacement"));
  // This apply puts enabled = false into the state. Without it, removing the setting would plan
  // true over true and show no change.
  Must({"apply"});
  env_.WriteConfig(ThingConfig("beta", R"(labels = ["a", "b"])"));
  r = Must({"plan"});
  EXPECT_THAT(Squeezed(r.out), HasSubstr("~ enabled = false -> true"));
  EXPECT_THAT(r.out, Not(HasSubstr("forces replacement")));
}

// One configuration holds every case, each in a resource of its own, so the address in a message
// tells which case produced it. The size 3000000000 is above 2147483647, the largest 32-bit signed
// integer.
TEST_P(FrameworkE2E, ValidationMessages) {
  env_.WriteConfig(R"(
provider "fwtest" {
  label = "old"
}

resource "fwtest_thing" "big" {
  name = "big"
  size = 3000000000
}

resource "fwtest_thing" "noted" {
  name = "noted"
  note = "n"
  size = -1
}

resource "fwtest_thing" "computed" {
  name     = "c"
  revision = 3
}

resource "fwtest_member" "both" {
  group = "g"
  user  = "u"
  users = ["u"]
}

resource "fwtest_member" "none" {
  group = "g"
}

resource "fwtest_member" "unknown" {
  group = "g"
  user  = fwtest_thing.noted.id
}
)");
  HostRun r = env_.Run({"validate"});
  // The errors give code 1; the two deprecation warnings alone would leave it at 0.
  EXPECT_EQ(r.code, 1) << r.Text();
  for (const char* want : {
           "Warning: Attribute Deprecated\n\nlabel is no longer used",
           "Error: Configuration Read Error\n\n  with fwtest_thing.big.size\n\nAn unexpected error was "
           "encountered "
           "trying to convert an attribute value from the configuration. This is always an error in the "
           "provider. "
           "Please report the following to the provider developer:\n\nError: Value "
           "3000000000 "
           "cannot be represented as a 32-bit integer.",
           "Warning: Attribute Deprecated\n\n  with fwtest_thing.noted.note\n\nuse description instead",
           "Error: Invalid size\n\n  with fwtest_thing.noted.size\n\nsize must not be negative, got -1",
           "Error: Invalid Configuration for Read-Only Attribute\n\n  with fwtest_thing.computed.revision",
           "Error: Invalid Attribute Combination\n\n  with fwtest_member.both.user\n\nThese attributes "
           "cannot be "
           "configured together: [user,users]",
           "Error: Missing Attribute Configuration\n\n  with fwtest_member.none\n\nAt least one of these "
           "attributes must be configured: [user,users]",
       }) {
    // Each message is searched for on its own, so the order in which the host prints them does not
    // matter.
    EXPECT_THAT(r.err, HasSubstr(want));
  }
  // An unknown value is not "configured" to the deprecation check, and
  // keeps the at-least-one-of check quiet.
  EXPECT_THAT(r.err, Not(HasSubstr("with fwtest_member.unknown")));
}

TEST_P(FrameworkE2E, StateUpgradeFromVersionZero) {
  env_.WriteConfig(ThingConfig("old", R"(description = "kept"
  tags        = ["t"])"));
  // Creates the object in the store, so that the refresh near the end, which uses the handwritten
  // state, has something to read.
  Must({"apply"});
  EXPECT_EQ(env_.SchemaVersion("fwtest_thing.a"), 1);

  // The same object as version 0 wrote it: "text" became "description",
  // tags were a list; a key the old schema lacks is ignored.
  env_.WriteFile("old.json", R"({
  "version": 4, "terraform_version": "1.9.0", "serial": 1, "lineage": "f0e1d2c3-0000-4000-8000-000000000001",
  "outputs": {},
  "resources": [{
    "mode": "managed", "type": "fwtest_thing", "name": "a",
    "provider": "provider[\"registry.terraform.io/example/fwtest\"]",
    "instances": [{"schema_version": 0,
                   "attributes": {"id": "old", "name": "old", "text": "kept", "tags": ["t"], "gone": 1},
                   "sensitive_attributes": []}]
  }]
})");
  env_.ResetRpcLog();
  // Refreshing is off so that a read cannot repair the attributes: what the plan sees comes from
  // the upgrade alone.
  HostRun r = Must({"plan", "-refresh=false"}, "old.json");
  std::optional<RpcRecord> upgrade = Find(env_.Rpcs(), "UpgradeResourceState", "fwtest_thing.a");
  ASSERT_TRUE(upgrade) << r.Text();
  EXPECT_EQ(upgrade->Field("version"), "0");
  EXPECT_THAT(upgrade->Field("upgraded_state"), HasSubstr(R"("description":"kept")"));
  EXPECT_THAT(upgrade->Field("upgraded_state"), HasSubstr(R"("tags":["t"])"));
  // The old state lists only the thing, so the member is still planned as new. That is why the
  // checks name the thing and do not ask for "No changes."
  EXPECT_THAT(r.out, Not(HasSubstr("fwtest_thing.a will be updated")));
  EXPECT_THAT(r.out, Not(HasSubstr("fwtest_thing.a must be replaced")));

  // A plan leaves the state file as it was. The refresh writes it back, which is when the new
  // schema version and attribute names can be seen on disk.
  Must({"refresh"}, "old.json");
  EXPECT_EQ(env_.SchemaVersion("fwtest_thing.a", "old.json"), 1);
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "description", "old.json"), R"("kept")");
  // Attr answers "null" for an attribute the instance does not have, so this shows that the old
  // key is gone.
  EXPECT_EQ(env_.Attr("fwtest_thing.a", "text", "old.json"), "null");
}

INSTANTIATE_TEST_SUITE_P(Protocols, FrameworkE2E, ::testing::Values(5, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives test names ending in "Protocol5" and "Protocol6" instead of a
                           // bare index. gtest accepts only letters, digits and underscores here,
                           // and the names must differ.
                           return "Protocol" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace fwtest
