// Stored state: read back leniently at the current version, upgraded through
// the resource's upgraders otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Feeds raw stored states to a server and checks the upgraded value or the error summary. Each
// test starts from this fixture, whose schema is at version 1, so a call with version 1 takes the
// direct route and other versions need an upgrader. Tests add configure or upgraders hooks to see
// which route ran and what the upgrader received. The hooks are filled in before a server is made
// from them.
struct Upgradable {
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Upgradable() {
    hooks->schema.version = 1;
    hooks->schema.attributes = {Attribute::String("name").Required(), Attribute::Int64("size").Optional(),
                                Attribute::Bool("on").Optional()};
  }
  tf::Type Type() const { return hooks->schema.ObjectType(); }
};

TEST(UpgradeResourceState, CurrentVersionIsReadLeniently) {
  Upgradable u;
  bool configured = false;
  u.hooks->configure = [&](const ConfigureRequest&, ConfigureResponse&) { configured = true; };
  Server server(MakeProvider(u.hooks), {});
  // Each value needs some leniency: the number 12 is read as the string "12", "40" as the number
  // 40 and "1" as true, while dropped is not in the schema and is ignored.
  auto r = server.UpgradeResourceState(
      {"p_r", 1, RawState{R"({"name": 12, "size": "40", "on": "1", "dropped": true})", {}}});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_EQ(FromWire(r.upgraded_state, u.Type()),
            tf::Value::ObjectVal({{"name", Str("12")}, {"size", Num(40)}, {"on", tf::Value::BoolVal(true)}}));
  EXPECT_FALSE(configured);  // the pass-through builds no object
}

TEST(UpgradeResourceState, UnreadableStoredState) {
  Upgradable u;
  Server server(MakeProvider(u.hooks), {});
  std::string deep;
  // Opens 50000 nested objects, and the next statement closes as many, so the text is well-formed
  // JSON whose only problem is its depth.
  for (int i = 0; i < 50000; ++i) deep += R"({"a":)";
  deep += "1" + std::string(50000, '}');
  // A list where a string belongs, a state with only a flatmap, and deep nesting under an
  // attribute the schema lacks: ignoring such an attribute does not excuse its depth.
  for (const RawState& raw : {RawState{R"({"name": ["list"]})", {}}, RawState{"", {{"name", "x"}}},
                              RawState{R"({"name": "n", "dropped": )" + deep + "}", {}}}) {
    auto r = server.UpgradeResourceState({"p_r", 1, raw});
    ASSERT_THAT(Summaries(r.diagnostics),
                ElementsAre("Unable to Read Previously Saved State for UpgradeResourceState"));
    EXPECT_THAT(r.diagnostics[0].detail, HasSubstr("using the current resource schema"));
  }
  // No raw state at all is not an error; the answer is simply empty.
  auto none = server.UpgradeResourceState({"p_r", 1, std::nullopt});
  EXPECT_TRUE(none.diagnostics.empty());
  EXPECT_FALSE(none.upgraded_state);
}

TEST(UpgradeResourceState, OlderVersionGoesThroughItsUpgrader) {
  Upgradable u;
  Schema v0;
  v0.attributes = {Attribute::String("id"), Attribute::String("title")};
  std::string raw_seen;
  // The lambdas capture v0 and raw_seen by reference, so both have to outlive the server calls
  // below.
  u.hooks->upgraders = [&] {
    return std::map<int64_t, StateUpgrader>{
        {0,
         StateUpgrader{v0, [&](const Context&, const UpgradeStateRequest& req, UpgradeStateResponse& resp) {
                         raw_seen = req.raw_state_json;
                         String title;
                         resp.diagnostics.append(req.state->GetAttribute(tf::Path::Root("title"), &title));
                         resp.diagnostics.append(resp.state.SetAttribute(tf::Path::Root("name"), title));
                       }}}};
  };
  Server server(MakeProvider(u.hooks), {});
  const std::string raw = R"({"id": "x", "title": "t", "extra": 1})";
  auto r = server.UpgradeResourceState({"p_r", 0, RawState{raw, {}}});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  // The upgrader gets the stored text unchanged, including extra, which the version 0 schema does
  // not have.
  EXPECT_EQ(raw_seen, raw);
  // The upgrader sets only name; size and on come back as nulls of their types.
  EXPECT_EQ(FromWire(r.upgraded_state, u.Type()),
            tf::Value::ObjectVal({{"name", Str("t")},
                                  {"size", tf::Value::Null(tf::Type::Number())},
                                  {"on", tf::Value::Null(tf::Type::Bool())}}));

  // An object where version 0 has a string fails while the prior state is read, and the message
  // names the prior schema instead of the current one.
  auto bad = server.UpgradeResourceState({"p_r", 0, RawState{R"({"title": {}})", {}}});
  ASSERT_THAT(Summaries(bad.diagnostics),
              ElementsAre("Unable to Read Previously Saved State for UpgradeResourceState"));
  EXPECT_THAT(bad.diagnostics[0].detail, HasSubstr("prior resource schema defined for version 0 upgrade"));
}

TEST(UpgradeResourceState, MissingUpgradersAndMissingResults) {
  Upgradable without;  // no UpgradeState method at all
  Server plain(MakeProvider(without.hooks), {});
  auto r = plain.UpgradeResourceState({"p_r", 0, RawState{"{}", {}}});
  ASSERT_THAT(Summaries(r.diagnostics), ElementsAre("Unable to Upgrade Resource State"));
  EXPECT_THAT(r.diagnostics[0].detail, HasSubstr("implemented without an UpgradeState() method"));
  EXPECT_THAT(r.diagnostics[0].detail, HasSubstr("for version 0 upgrade"));

  Upgradable with;
  with.hooks->upgraders = [] {
    return std::map<int64_t, StateUpgrader>{
        {0, StateUpgrader{std::nullopt, [](const Context&, const UpgradeStateRequest& req,
                                           UpgradeStateResponse&) { EXPECT_EQ(req.state, nullptr); }}}};
  };
  Server server(MakeProvider(with.hooks), {});
  // The resource has upgraders, but only for version 0, so version 2 finds none and the detail
  // text differs from the one above.
  r = server.UpgradeResourceState({"p_r", 2, RawState{"{}", {}}});
  ASSERT_THAT(Summaries(r.diagnostics), ElementsAre("Unable to Upgrade Resource State"));
  EXPECT_THAT(r.diagnostics[0].detail, HasSubstr("implemented with an UpgradeState() method"));
  // Version 0 does find its upgrader, which returns nothing, and that must be an error so the
  // stored state is not lost.
  r = server.UpgradeResourceState({"p_r", 0, RawState{"{}", {}}});
  EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Missing Upgraded Resource State"));
}

}  // namespace
}  // namespace fw::testing
