/*
 * Plans changes to a test resource through PlanResourceChange and checks the three things
 * Terraform acts on: the planned state, the private bytes and the attributes that force a
 * replacement. A state starts as the value Existing builds, is altered in an attribute or two,
 * goes through Wire into the call, and comes back through FromWire for comparison. The table tests
 * build a new server for each row, so no row depends on an earlier one. Rows that expect the prior
 * state back rely on the plan returning early once its diff is empty; refused and destroy plans
 * return earlier still.
 */
#include <gtest/gtest.h>

#include <set>

#include "plugin/legacy/testing/test_support.h"

namespace legacy::testing {
namespace {

// Gathers the paths into a set, so the cases don't depend on the order in which the plan adds
// them: attributes from the diff first, "id" last.
std::set<std::string> Replaced(const plugin::server::PlanResourceChangeResult& r) {
  std::set<std::string> out;
  for (const tf::Path& p : r.requires_replace) out.insert(p.to_string());
  return out;
}

// An object the server already holds, with mode at the "auto" that the schema's default gives, so
// that Existing() planned against itself yields no diff. Entries in `extra` win over the base:
// Existing({{"name", S("b")}}) is renamed but keeps id "a", as a proposed rename does.
tf::Value Existing(std::map<std::string, tf::Value> extra = {}) {
  std::map<std::string, tf::Value> a = {{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}};
  for (auto& [k, v] : extra) a[k] = v;
  return Thing(a);
}

struct PlanCase {
  const char* what;
  tf::Value prior, proposed;
  // Attributes left out of this map are not compared, so a row names just those it is about.
  std::map<std::string, tf::Value> expect;  // attributes of the planned state
  // The plan adds "id" whenever another attribute forces replacement or the planned id is unknown
  // or null. That is why a create, with no id yet, expects "id" here as well as "name".
  std::set<std::string> replace;
  // Asks for the prior state and private bytes back exactly as they were sent, which is stricter
  // than an equal decoded value.
  bool planned_is_prior = false;
};

TEST(LegacyPlan, PlansLikeTheToolkit) {
  const std::vector<PlanCase> cases = {
      {"create fills defaults and leaves the id unknown", tf::Value::Null(ThingType()),
       Thing({{"name", S("a")}, {"enabled", B(false)}}),
       {{"name", S("a")}, {"mode", S("auto")}, {"enabled", B(false)}, {"id", Unknown("id")}, {"description", NullOf("description")}},
       {"name", "id"}},
      {"no change answers the prior state", Existing({{"tags", L({"x"})}}), Existing({{"tags", L({"x"})}}), {}, {}, true},
      {"in-place change", Existing(), Existing({{"description", S("new")}}),
       {{"description", S("new")}, {"id", S("a")}}, {}},
      {"a changed name forces replacement, keeping the prior id", Existing(), Existing({{"name", S("b")}}),
       {{"name", S("b")}, {"id", S("a")}}, {"name", "id"}},
      {"another spelling of the same object changes in place", Existing(), Existing({{"name", S("a.")}}),
       {{"name", S("a.")}, {"id", S("a")}}, {}},
      {"an unknown value forces replacement where it forces new", Existing(), Existing({{"name", Unknown("name")}}),
       {{"name", Unknown("name")}}, {"name", "id"}},
      {"a removed text becomes null", Existing({{"description", S("d")}}), Existing(),
       {{"description", NullOf("description")}}, {}},
      {"a removed list becomes empty", Existing({{"tags", L({"x"})}}), Existing(), {{"tags", L({})}}, {}},
      {"a prior zero value stays when the configuration drops it", Existing({{"description", S("")}, {"size", N(0)}}),
       Existing({{"size", N(0)}}), {}, {}, true},
      {"null against empty text and empty list is no change", Existing(),
       Existing({{"description", S("")}, {"tags", L({})}}), {}, {}, true},
      // A removed value leaves null in state; configured again as 0 or false
      // it must reach the server.
      {"a 0 or false set where the prior has none is a change", Existing(),
       Existing({{"size", N(0)}, {"enabled", B(false)}}), {{"size", N(0)}, {"enabled", B(false)}}, {}},
      {"the server's own form of the configured text plans nothing", Existing({{"mode", S("AUTO")}}), Existing(),
       {}, {}, true},
      {"a text the server tells apart still changes", Existing({{"mode", S("AUTO")}}),
       Existing({{"mode", S("manual")}}), {{"mode", S("manual")}}, {}},
      {"a removed default comes back", Existing({{"mode", S("manual")}}), Existing({{"mode", NullOf("mode")}}),
       {{"mode", S("auto")}}, {}},
      // No update would send these removals: the plan shows none.
      {"kept values taken out stay", Existing({{"owner", S("o")}, {"serial", N(5)}}), Existing(), {}, {}, true},
      {"kept values set to their zero stay", Existing({{"owner", S("o")}, {"serial", N(5)}}),
       Existing({{"owner", S("")}, {"serial", N(0)}}), {}, {}, true},
      {"a kept value still changes", Existing({{"owner", S("o")}, {"serial", N(5)}}),
       Existing({{"owner", S("p")}, {"serial", N(5)}}), {{"owner", S("p")}, {"serial", N(5)}}, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // "p" is not a private record. The plan must accept such bytes and take them to hold no import
    // mark, configured zeros, object record or unsettled names.
    plugin::server::PlanResourceChangeCall call{"test_thing", Wire(c.prior), Wire(c.proposed), Wire(c.proposed), "p"};
    auto r = f.server->PlanResourceChange(call);
    // The message after << is evaluated only when the assertion fails, so diagnostics[0] is not
    // read from an empty list.
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    EXPECT_TRUE(r.legacy_type_system);
    if (c.planned_is_prior) {
      EXPECT_EQ(r.planned_state, call.prior_state);
      // Getting "p" back shows that the diff itself was empty. The later whole-object comparison
      // can also settle on the prior state, but by then the private bytes are rewritten as in the
      // other branch.
      EXPECT_EQ(r.planned_private, "p");
    } else {
      // With nothing to carry over from "p", the rewritten private state holds just an empty shim
      // object.
      EXPECT_EQ(r.planned_private, R"({"_new_extra_shim":{}})");
    }
    const tf::Value planned = FromWire(r.planned_state);
    for (const auto& [name, v] : c.expect) EXPECT_EQ(*planned.attribute(name), v) << name;
    EXPECT_EQ(Replaced(r), c.replace);
  }
}

// A name only the server resolves: the hook answers from the meta, as a
// provider's would from its client.
TEST(LegacyPlan, SameOnServerKeepsChangesInPlaceOrFailsThePlan) {
  struct Case {
    const char* what;
    std::string answer;  // what the server says of "b": "same", "respelled", "other" or "fails"
    std::set<std::string> replace;
    bool planned_is_prior;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"the server takes the new name for the object: nothing planned", "same", {}, true, false},
      {"the spelling matters on the server: changed in place", "respelled", {}, false, false},
      {"another object is still replaced", "other", {"name", "id"}, false, false},
      {"a question the server does not answer fails the plan", "fails", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto behaviour = std::make_shared<Behaviour>();
    Provider p = TestProvider(behaviour, {{"host", {.optional = true}}});
    // The plan asks this hook only while the name change still requires a new object and its value
    // is known. KeepSameObjects runs first and would clear that for a spelling such as "a."; "b"
    // is another name, so the question reaches the hook.
    p.resources.at("test_thing").schema["name"].same_on_server =
        [](const Context&, const ResourceData& d, const std::any& meta, tf::Diagnostics& diags) {
          const std::string answer = meta.has_value() ? std::any_cast<std::string>(meta) : "";
          // The hook goes on to return kAnotherObject after this error, which does no harm: the
          // plan checks the diagnostics before it looks at the answer. The text shows that Get
          // yields the new name, "b", not the "a" in state.
          if (answer == "fails") diags.add_error("cannot ask about " + d.Get("name").as_string(), "");
          // This answer erases the name from the diff. As it was the only change, the diff is
          // empty and the prior state is returned.
          if (answer == "same") return OnServer::kSameObject;
          // kSameRespelled keeps the change but clears its requires_new, so "b" is planned with
          // nothing to replace.
          return answer == "respelled" ? OnServer::kSameRespelled : OnServer::kAnotherObject;
        };
    Server server(p, ServerOptions{.text_log = std::make_shared<plugin::log::TextLogger>(
                                       std::make_shared<plugin::log::MemorySink>())});
    tf::Value host = tf::Value::ObjectVal({{"host", S(c.answer)}});
    // Must come before the plan: the row's answer travels as the configured host into the meta,
    // where the hook reads it. Without a meta the hook would answer kAnotherObject for every row.
    ASSERT_TRUE(server.ConfigureProvider("1.9.0", Wire(host, host.type())).empty());
    plugin::server::PlanResourceChangeCall call{"test_thing", Wire(Existing()), Wire(Existing({{"name", S("b")}})),
                                                Wire(Existing({{"name", S("b")}})), "p"};
    auto r = server.PlanResourceChange(call);
    if (c.fails) {
      ASSERT_EQ(r.diagnostics.size(), 1u);
      EXPECT_EQ(r.diagnostics[0].summary, "cannot ask about b");
      // A failed question ends the plan before any planned state is set, so the checks below have
      // nothing to work on and the row stops here.
      EXPECT_FALSE(r.planned_state.has_value());
      continue;
    }
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    EXPECT_EQ(r.planned_state == call.prior_state, c.planned_is_prior);
    EXPECT_EQ(Replaced(r), c.replace);
  }
}

// A computed list a refresh fills with what is left to do on the server:
// the plan empties it, so Terraform plans a change in place, and shows
// every other attribute as the state holds it. Terraform proposes a
// computed attribute's prior value.
TEST(LegacyPlan, ClearedAttributeEmptiesWhatARefreshFilled) {
  const tf::Value none = tf::Value::Null(ThingType());
  const tf::Value filled = Existing({{"pending", L({"x"})}});
  const struct {
    const char* what;
    // `planned` is a whole state and is compared in full, so an attribute that changes by accident
    // beside the cleared list fails the row.
    tf::Value prior, proposed, planned;
    std::set<std::string> replace;
  } cases[] = {
      {"filled: cleared in place, nothing else", filled, filled, Existing(), {}},
      {"filled, beside another change", filled, Existing({{"pending", L({"x"})}, {"description", S("d")}}),
       Existing({{"description", S("d")}}), {}},
      {"filled, beside a replacement", filled, Existing({{"pending", L({"x"})}, {"name", S("b")}}),
       Existing({{"name", S("b")}}), {"name", "id"}},
      {"empty: no change", Existing({{"pending", L({})}}), Existing({{"pending", L({})}}),
       Existing({{"pending", L({})}}), {}},
      {"empty, beside another change, stays empty", Existing({{"pending", L({})}}),
       Existing({{"pending", L({})}, {"description", S("d")}}), Existing({{"pending", L({})}, {"description", S("d")}}),
       {}},
      {"null: no change", Existing(), Existing(), Existing(), {}},
      {"create plans it null, not unknown", none, Thing({{"name", S("a")}}),
       Thing({{"name", S("a")}, {"mode", S("auto")}, {"id", Unknown("id")}}), {"name", "id"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto r = f.server->PlanResourceChange({"test_thing", Wire(c.prior), Wire(c.proposed), Wire(c.proposed), ""});
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    EXPECT_EQ(FromWire(r.planned_state), c.planned);
    // Clearing "pending" must not force a replacement by itself: only the row that also renames
    // the object, and the create, expect paths here.
    EXPECT_EQ(Replaced(r), c.replace);
  }
}

// A state a release without the attribute wrote holds none: its plan
// shows no change.
TEST(LegacyPlan, StateWithoutTheClearedAttributePlansNothing) {
  Fixture f;
  // The raw state has no "pending", so the upgraded one holds null there. Passing it as both prior
  // and proposed state leaves the plan nothing to clear and nothing to change.
  auto upgraded = f.server->UpgradeResourceState(
      {"test_thing", 0, plugin::server::RawState{R"({"id":"a","name":"a","mode":"auto"})", {}}});
  ASSERT_TRUE(upgraded.diagnostics.empty());
  auto r = f.server->PlanResourceChange(
      {"test_thing", upgraded.upgraded_state, upgraded.upgraded_state, upgraded.upgraded_state, ""});
  ASSERT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.planned_state, upgraded.upgraded_state);
  EXPECT_TRUE(r.requires_replace.empty());
}

TEST(LegacyPlan, DestroyPassesThroughAndUnknownTypeHasNoFlag) {
  Fixture f;
  auto destroy = f.server->PlanResourceChange({"test_thing", Wire(Existing()), Wire(tf::Value::Null(ThingType())),
                                               Wire(tf::Value::Null(ThingType())), "prior-private"});
  EXPECT_TRUE(FromWire(destroy.planned_state).is_null());
  // A destroy returns before the private bytes are parsed, so even bytes that are no record pass
  // through unchanged.
  EXPECT_EQ(destroy.planned_private, "prior-private");
  EXPECT_TRUE(destroy.legacy_type_system);

  // The empty states are never decoded: the type lookup fails first, and also before the legacy
  // flag is set.
  auto unknown = f.server->PlanResourceChange({"test_other", {}, {}, {}, ""});
  ASSERT_EQ(unknown.diagnostics.size(), 1u);
  EXPECT_EQ(unknown.diagnostics[0].summary, "unknown resource type: test_other");
  EXPECT_FALSE(unknown.legacy_type_system);
}

// A value the server keeps itself is refused on the attribute wherever the
// apply would send it: configured on a create, or changed on an existing
// thing. Its zero, one the state holds already, or one not known yet is not.
TEST(LegacyPlan, ValueTheServerKeepsIsRefusedWhereItWouldBeSent) {
  const tf::Value none = tf::Value::Null(ThingType());
  const struct {
    const char* what;
    // A null `prior` makes the row a create, where any known, nonzero serial is refused. Otherwise
    // the diff decides: 5 to 6 is in it and is refused, 5 to 5 is not and passes.
    tf::Value prior, serial;
    bool refused;
  } cases[] = {
      {"create", none, N(5), true},
      {"create with zero", none, N(0), false},
      {"create with unknown", none, Unknown("serial"), false},
      {"set on an existing thing", Existing(), N(5), true},
      {"changed", Existing({{"serial", N(5)}}), N(6), true},
      {"held already", Existing({{"serial", N(5)}}), N(5), false},
      {"taken out", Existing({{"serial", N(5)}}), N(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    tf::Value proposed =
        c.prior.is_null() ? Thing({{"name", S("a")}, {"serial", c.serial}}) : Existing({{"serial", c.serial}});
    auto r = f.server->PlanResourceChange({"test_thing", Wire(c.prior), Wire(proposed), Wire(proposed), ""});
    ASSERT_EQ(r.diagnostics.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(r.diagnostics[0].summary, "the server keeps the serial");
      // The error carries the attribute's path, so Terraform can point at the serial in the
      // configuration instead of at the whole resource.
      EXPECT_EQ(r.diagnostics[0].attribute, tf::Path::Root("serial"));
    }
  }
}

TEST(LegacyPlan, NullListElementIsRefused) {
  Fixture f;
  // The null is the second element, so the error path below must end in index 1. The plan refuses
  // it before computing a diff, but after setting the legacy flag.
  tf::Value tags = tf::Value::ListVal(tf::Type::String(), {S("x"), tf::Value::Null(tf::Type::String())});
  auto r = f.server->PlanResourceChange(
      {"test_thing", Wire(Existing()), Wire(Existing({{"tags", tags}})), Wire(Existing({{"tags", tags}})), ""});
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary, "Null value found in list");
  EXPECT_EQ(r.diagnostics[0].attribute, tf::Path::Root("tags").Index(1));
  EXPECT_TRUE(r.legacy_type_system);
}

}  // namespace
}  // namespace legacy::testing
