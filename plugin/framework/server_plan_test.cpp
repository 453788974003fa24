// The planning rules: defaults, unknown marking on change, plan modifiers,
// ModifyPlan on every plan, replace paths, destroy plans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/plan_modifiers.h"
#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Plans resources on an in-process server and compares the decoded answer with hand-written
// expectations. Prior state and configuration are built from short attribute maps, Proposed
// derives from them what the host would send, and the result is checked for its values, its
// replace paths and its diagnostics. Two parameterised suites share the PlanCase shape but run on
// different schemas; the plain tests after them install a modify_plan hook to watch when the
// resource is called and what it may change. A test fills in its hooks, schema included, before it
// makes a server from them.
Schema TestSchema() {
  Schema s;
  s.attributes = {
      Attribute::String("id").Computed().PlanModifiers({UseStateForUnknown()}),
      Attribute::String("name").Required().PlanModifiers({RequiresReplace()}),
      Attribute::String("note").Optional(),
      Attribute::Bool("flag")
          .Optional()
          .Computed()
          .Default(StaticBool(false))
          .PlanModifiers({RequiresReplaceIfConfigured()}),
      Attribute::Int64("serial").Computed(),
  };
  return s;
}

// What the host proposes: computed attributes the configuration leaves null
// keep their prior value, everything else follows the configuration.
tf::Value Proposed(const Schema& schema, const tf::Value& prior, const tf::Value& config) {
  // A null configuration means destroy, and the proposal is then null as well.
  if (config.is_null()) return config;
  std::map<std::string, tf::Value> out;
  for (const auto& a : schema.attributes) {
    tf::Value c = *config.attribute(a.name);
    // With kStored as prior and only name configured, id, flag and serial come from the prior
    // state, while note is not computed and so stays null as configured.
    out.emplace(a.name, a.computed && c.is_null() ? *prior.attribute(a.name) : c);
  }
  return tf::Value::ObjectVal(std::move(out));
}

// One planning scenario. Attributes missing from a map are the ones meant to be null. The name
// becomes part of the test's name, so it must be unique within its suite and made of letters and
// digits. The replace list is compared element by element and has to be in sorted order.
struct PlanCase {
  std::string name;
  std::optional<std::map<std::string, tf::Value>> prior;  // nullopt: create
  std::map<std::string, tf::Value> config;
  std::map<std::string, tf::Value> planned;
  std::vector<std::string> replace;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of a dump of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanRules : public ::testing::TestWithParam<PlanCase> {};

// Each case gets its own hooks and server, so no state passes between cases. No modify_plan hook
// is set, which leaves the result to the schema's defaults and modifiers alone.
TEST_P(PlanRules, PlansAsTheFrameworkDoes) {
  const PlanCase& c = GetParam();
  auto hooks = std::make_shared<Hooks>();
  hooks->schema = TestSchema();
  Server server(MakeProvider(hooks), {});
  const Schema& s = hooks->schema;
  tf::Type type = s.ObjectType();
  tf::Value prior = c.prior ? Object(s, *c.prior) : tf::Value::Null(type);
  tf::Value config = Object(s, c.config);

  PlanResourceChangeResult r = server.PlanResourceChange(
      {"p_r", Wire(prior), Wire(Proposed(s, prior, config)), Wire(config), R"({"k":"InYi"})"});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  // Both sides are compared as text, so a mismatch prints as two readable objects.
  EXPECT_EQ(FromWire(r.planned_state, type).to_string(), Object(s, c.planned).to_string());
  std::vector<std::string> replace;
  for (const auto& p : r.requires_replace) replace.push_back(p.to_string());
  EXPECT_EQ(replace, c.replace);
  // The private data is decoded and encoded again on the way through, and must come out exactly as
  // it went in.
  EXPECT_EQ(r.planned_private, R"({"k":"InYi"})");
}

const tf::Value kUnknownString = tf::Value::Unknown(tf::Type::String());
const tf::Value kUnknownNumber = tf::Value::Unknown(tf::Type::Number());
// The stored flag equals its default of false, so a configuration that gives only the name "a"
// plans no change. The attribute note is left out and counts as null.
const std::map<std::string, tf::Value> kStored = {
    {"id", Str("a")}, {"name", Str("a")}, {"flag", tf::Value::BoolVal(false)}, {"serial", Num(1)}};

// Takes the map by value, so the shared constants stay untouched and calls can be nested. A key
// that is missing, such as note in kStored, is added.
std::map<std::string, tf::Value> With(std::map<std::string, tf::Value> m, const std::string& k, tf::Value v) {
  m.insert_or_assign(k, std::move(v));
  return m;
}

// RenameRequiresReplace shows the whole path: name goes from "a" to "b", so the plan differs from
// the prior state and both id and serial become unknown. UseStateForUnknown puts id back to "a",
// serial has no modifier and stays unknown, and RequiresReplace on name adds the one path. In
// NoChangeKeepsComputedValues the plan equals the prior state after the defaults, so nothing is
// marked and serial stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRules,
    ::testing::Values(PlanCase{"CreateTakesDefaultsAndMarksComputed",
                               std::nullopt,
                               {{"name", Str("a")}},
                               {{"id", kUnknownString},
                                {"name", Str("a")},
                                {"flag", tf::Value::BoolVal(false)},
                                {"serial", kUnknownNumber}},
                               {}},
                      PlanCase{"NoChangeKeepsComputedValues", kStored, {{"name", Str("a")}}, kStored, {}},
                      PlanCase{"ChangeMarksComputedButKeepsStateForUnknown",
                               kStored,
                               {{"name", Str("a")}, {"note", Str("x")}},
                               With(With(kStored, "note", Str("x")), "serial", kUnknownNumber),
                               {}},
                      PlanCase{"RenameRequiresReplace",
                               kStored,
                               {{"name", Str("b")}},
                               With(With(kStored, "name", Str("b")), "serial", kUnknownNumber),
                               {"name"}},
                      PlanCase{"UnknownNameRequiresReplace",
                               kStored,
                               {{"name", kUnknownString}},
                               With(With(kStored, "name", kUnknownString), "serial", kUnknownNumber),
                               {"name"}},
                      // After an import left "flag" null, its default is a change of its
                      // own, but an unconfigured flag never replaces.
                      PlanCase{"DefaultAgainstNullStateIsAChange",
                               With(kStored, "flag", tf::Value::Null(tf::Type::Bool())),
                               {{"name", Str("a")}},
                               With(kStored, "serial", kUnknownNumber),
                               {}},
                      PlanCase{
                          "ConfiguredFlagChangeRequiresReplace",
                          kStored,
                          {{"name", Str("a")}, {"flag", tf::Value::BoolVal(true)}},
                          With(With(kStored, "flag", tf::Value::BoolVal(true)), "serial", kUnknownNumber),
                          {"flag"}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

// Defaults of each kind, and two modifier chains that differ only in order:
// keeping the state's value first settles the value before the replace
// check sees it; the other way round, the replace check sees the unknown.
Schema DefaultsAndChainsSchema() {
  Schema s;
  // With "k" and "f" stored and neither configured, a change elsewhere makes both unknown. For
  // kept, the value returns to "k" first and the replace check finds no difference. For flipped,
  // the check compares unknown with "f" and asks for a replace, which stands although the value
  // then returns to "f".
  s.attributes = {
      Attribute::String("id").Computed().PlanModifiers({UseStateForUnknown()}),
      Attribute::String("name").Required().PlanModifiers({RequiresReplace()}),
      Attribute::String("query").Optional().Computed().Default(StaticString("any;")),
      Attribute::Int64("refresh").Optional().Computed().Default(StaticInt64(3600)),
      Attribute::Int32("order").Optional().Computed().Default(StaticInt32(7)),
      Attribute::String("kept").Optional().Computed().PlanModifiers({UseStateForUnknown(), RequiresReplace()}),
      Attribute::String("flipped").Optional().Computed().PlanModifiers({RequiresReplace(), UseStateForUnknown()}),
  };
  return s;
}

// The values of query, refresh and order all differ from their defaults, so a case can tell a
// default that was applied from a stored value that was kept.
const std::map<std::string, tf::Value> kServerValues = {
    {"id", Str("a")},      {"name", Str("a")},   {"query", Str("x;")},   {"refresh", Num(60)},
    {"order", Num(1)},     {"kept", Str("k")},   {"flipped", Str("f")},
};
// Leaves out id, kept and flipped, which are computed and have no default; the proposal carries
// their stored values, so the plan equals the prior state.
const std::map<std::string, tf::Value> kConfiguredAsStored = {
    {"name", Str("a")}, {"query", Str("x;")}, {"refresh", Num(60)}, {"order", Num(1)}};

// A suite of its own, so that its cases run against the other schema.
class DefaultsAndChains : public ::testing::TestWithParam<PlanCase> {};

// Runs the same steps as PlanRules but sends empty private data, which must be accepted without a
// diagnostic.
TEST_P(DefaultsAndChains, PlansAsTheFrameworkDoes) {
  const PlanCase& c = GetParam();
  auto hooks = std::make_shared<Hooks>();
  hooks->schema = DefaultsAndChainsSchema();
  Server server(MakeProvider(hooks), {});
  const Schema& s = hooks->schema;
  tf::Value prior = c.prior ? Object(s, *c.prior) : tf::Value::Null(s.ObjectType());
  tf::Value config = Object(s, c.config);

  PlanResourceChangeResult r =
      server.PlanResourceChange({"p_r", Wire(prior), Wire(Proposed(s, prior, config)), Wire(config), ""});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_EQ(FromWire(r.planned_state, s.ObjectType()).to_string(), Object(s, c.planned).to_string());
  std::vector<std::string> replace;
  for (const auto& p : r.requires_replace) replace.push_back(p.to_string());
  EXPECT_EQ(replace, c.replace);
}

// In DefaultsReplaceStoredValues, query goes from "x;" to "any;", refresh from 60 to 3600 and
// order from 1 to 7. That difference triggers the unknown marking, which is why flipped asks for a
// replace though its planned value ends up as stored. In the last case an unknown query is not
// null, so its default stays out, yet it still differs from "x;" and has the same effect on
// flipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsAndChains,
    ::testing::Values(
        PlanCase{"CreatePlansEveryDefault",
                 std::nullopt,
                 {{"name", Str("a")}},
                 {{"id", kUnknownString},
                  {"name", Str("a")},
                  {"query", Str("any;")},
                  {"refresh", Num(3600)},
                  {"order", Num(7)},
                  {"kept", kUnknownString},
                  {"flipped", kUnknownString}},
                 {}},
        // The host proposes the stored values for the unconfigured
        // attributes; their defaults win all the same.
        PlanCase{"DefaultsReplaceStoredValues",
                 kServerValues,
                 {{"name", Str("a")}},
                 With(With(With(kServerValues, "query", Str("any;")), "refresh", Num(3600)), "order", Num(7)),
                 {"flipped"}},
        PlanCase{"ConfiguredValuesNeedNoDefaultsAndChangeNothing", kServerValues, kConfiguredAsStored,
                 kServerValues, {}},
        PlanCase{"UnknownConfigurationIsNotDefaulted",
                 kServerValues,
                 With(kConfiguredAsStored, "query", kUnknownString),
                 With(kServerValues, "query", kUnknownString),
                 {"flipped"}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(PlanResourceChange, ModifyPlanSeesTheFinishedPlanAndAddsReplacePaths) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema = TestSchema();
  std::string seen_serial;
  hooks->modify_plan = [&](const ModifyPlanRequest& req, ModifyPlanResponse& resp) {
    // Serial is stored as 1, so seeing it unknown here shows that the marking ran before the hook.
    seen_serial = req.plan.Raw().attribute("serial")->to_string();
    // Given in unsorted order, and name is also requested by its own RequiresReplace since it
    // changes from "a" to "b". The expected name, note checks both the sorting and the removal of
    // the duplicate.
    resp.requires_replace = {tf::Path::Root("note"), tf::Path::Root("name")};
    resp.diagnostics.append(resp.plan.SetAttribute(tf::Path::Root("note"), String::Known("set by provider")));
  };
  Server server(MakeProvider(hooks), {});
  const Schema& s = hooks->schema;
  tf::Value prior = Object(s, kStored);
  tf::Value config = Object(s, {{"name", Str("b")}});
  auto r =
      server.PlanResourceChange({"p_r", Wire(prior), Wire(Proposed(s, prior, config)), Wire(config), ""});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_EQ(seen_serial, "<unknown>");
  std::vector<std::string> replace;
  for (const auto& p : r.requires_replace) replace.push_back(p.to_string());
  EXPECT_THAT(replace, ElementsAre("name", "note"));
  EXPECT_EQ(FromWire(r.planned_state, s.ObjectType()).attribute("note")->as_string(), "set by provider");
}

TEST(PlanResourceChange, DestroyReachesModifyPlanWhichMustKeepItNull) {
  // The first round leaves the response alone, the second writes the stored state back into a plan
  // that has to stay null.
  for (bool keep_null : {true, false}) {
    auto hooks = std::make_shared<Hooks>();
    hooks->schema = TestSchema();
    bool called = false;
    hooks->modify_plan = [&](const ModifyPlanRequest& req, ModifyPlanResponse& resp) {
      called = true;
      EXPECT_TRUE(req.plan.IsNull());
      EXPECT_TRUE(req.config.IsNull());
      EXPECT_FALSE(req.state.IsNull());
      if (!keep_null) resp.plan.SetRaw(req.state.Raw());
    };
    Server server(MakeProvider(hooks), {});
    // Proposed state and configuration are both absent, which the hook must see as null values
    // beside a prior state that is not.
    auto r = server.PlanResourceChange(
        {"p_r", Wire(Object(hooks->schema, kStored)), std::nullopt, std::nullopt, ""});
    EXPECT_TRUE(called);
    if (keep_null) {
      EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
      EXPECT_TRUE(FromWire(r.planned_state, hooks->schema.ObjectType()).is_null());
    } else {
      EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Unexpected Planned Resource State on Destroy"));
    }
  }
}

TEST(PlanResourceChange, ModifierErrorStopsBeforeModifyPlan) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema = TestSchema();
  // Index 2 is note in TestSchema, so reordering that schema would move this modifier to another
  // attribute.
  hooks->schema.attributes[2].plan_modifiers = {RequiresReplaceIf(
      [](const PlanModifierRequest& req, PlanModifierResponse& resp) {
        // Reports an error instead of deciding about a replace. The configuration sets note to "x"
        // where none is stored, so there is a change to look at.
        resp.diagnostics.add_attribute_error(req.path, "Bad note", "no");
      },
      "", "")};
  bool called = false;
  hooks->modify_plan = [&](const ModifyPlanRequest&, ModifyPlanResponse&) { called = true; };
  Server server(MakeProvider(hooks), {});
  const Schema& s = hooks->schema;
  tf::Value prior = Object(s, kStored);
  tf::Value config = Object(s, {{"name", Str("a")}, {"note", Str("x")}});
  auto r =
      server.PlanResourceChange({"p_r", Wire(prior), Wire(Proposed(s, prior, config)), Wire(config), ""});
  EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Bad note @note"));
  // The failed modifier must end planning before the resource is asked, so the hook stays
  // uncalled.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace fw::testing
