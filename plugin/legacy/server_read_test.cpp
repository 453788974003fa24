/*
 * Drives a server in process through import, read, plan, apply and upgrade calls and compares the
 * decoded states, the diagnostics and the exact private state text. Read and update behaviour is
 * supplied by lambdas that record what they saw in captured locals. The import tests form chains:
 * the state and private state of one response are the input of the next request, so the order of
 * calls is what is being tested. The read and upgrade tests are mostly tables, with a new fixture
 * for each case so that nothing carries over.
 */
#include <gtest/gtest.h>

#include "plugin/legacy/testing/test_support.h"

namespace legacy::testing {
namespace {

TEST(LegacyImport, ImportThenReadFillsFromTheIdentifier) {
  Fixture f;
  // Import stores the id alone, so the callback finds no name and copies the id into it. That
  // makes the read visible in the result: name is absent after the import and "jdoe" after the
  // read.
  f.behaviour->read = [](ResourceData& d) {
    if (!d.GetOkExists("name").ok) d.Set("name", d.Id());
    return tf::Diagnostics();
  };
  auto imported = f.server->ImportResourceState("test_thing", "jdoe");
  ASSERT_TRUE(imported.diagnostics.empty());
  ASSERT_EQ(imported.imported.size(), 1u);
  const auto& object = imported.imported[0];
  EXPECT_EQ(object.type_name, "test_thing");
  // Private state is compared as whole text, so an extra key, a missing key or a different key
  // order fails the test as well as a wrong value.
  EXPECT_EQ(object.private_state, R"({".import_before_read":true,"schema_version":"0"})");
  EXPECT_EQ(FromWire(object.state), Thing({{"id", S("jdoe")}}));

  // The import's private state must be passed along with its state, because the marker inside it
  // is what tells this read that it follows an import.
  auto read = f.server->ReadResource({"test_thing", object.state, object.private_state});
  ASSERT_TRUE(read.diagnostics.empty());
  // The import's marker gives way to the mark that lasts until the first apply.
  EXPECT_EQ(read.private_state, R"({"imported":true,"schema_version":"0"})");
  EXPECT_EQ(FromWire(read.new_state), Thing({{"id", S("jdoe")}, {"name", S("jdoe")}}));
}

// The mark an import leaves reaches the callbacks of the import's read and
// of the first run after it (its refresh, plan and apply), and no later
// run's; a failed update keeps it, one that succeeds drops it.
TEST(LegacyImport, TheMarkLastsOneApplyRun) {
  Fixture f;
  // The callbacks overwrite these flags on each run, so an expectation speaks of the latest call.
  // `fail` starts true to have the first apply refused and is cleared before the retry.
  bool first_read = false, read_imported = false, update_imported = false, fail = true;
  f.behaviour->read = [&](ResourceData& d) {
    first_read = d.FirstReadAfterImport();
    read_imported = d.Imported();
    if (first_read) d.Set("name", d.Id());
    return tf::Diagnostics();
  };
  f.behaviour->update = [&](ResourceData& d) {
    update_imported = d.Imported();
    tf::Diagnostics diags;
    if (fail) diags.add_error("refused", "");
    return diags;
  };
  auto object = f.server->ImportResourceState("test_thing", "jdoe").imported.at(0);
  auto read = f.server->ReadResource({"test_thing", object.state, object.private_state});
  EXPECT_TRUE(first_read);
  EXPECT_TRUE(read_imported);
  // The first run's refresh.
  auto again = f.server->ReadResource({"test_thing", read.new_state, read.private_state});
  // The mark has moved on one step: the callback still sees an imported object, but no longer the
  // first read after the import. The text changes from "imported" to "import_first_run"
  // accordingly.
  EXPECT_FALSE(first_read);
  EXPECT_TRUE(read_imported);
  EXPECT_EQ(again.private_state, R"({"import_first_run":true,"schema_version":"0"})");

  // The name equals the one already read, so the description is the one configured value that
  // differs from the state and gives the update something to do.
  tf::Value config = Thing({{"name", S("jdoe")}, {"description", S("d")}});
  auto plan = f.server->PlanResourceChange({"test_thing", again.new_state, Wire(config), Wire(config), again.private_state});
  // The plan must copy the mark into its own private state, since that is what the apply call
  // receives. The refreshed private state is not passed to apply.
  EXPECT_EQ(plan.planned_private, R"({"_new_extra_shim":{},"import_first_run":true})");
  auto failed = f.server->ApplyResourceChange(
      {"test_thing", again.new_state, plan.planned_state, Wire(config), plan.planned_private});
  EXPECT_TRUE(update_imported);
  // A refused update hands back the planned private state untouched, so the retry below can start
  // from `failed.private_state` and still carry the mark.
  EXPECT_EQ(failed.private_state, plan.planned_private);
  fail = false;
  // The retry repeats the prior and planned state of the refused attempt. The changed `fail` flag
  // is what makes the outcome differ.
  auto applied = f.server->ApplyResourceChange(
      {"test_thing", again.new_state, plan.planned_state, Wire(config), failed.private_state});
  // This is the JSON text null, not an empty string: after a successful update neither the mark
  // nor a schema version remains.
  EXPECT_EQ(applied.private_state, "null");
  (void)f.server->ReadResource({"test_thing", applied.new_state, applied.private_state});
  // The flag was still true from the earlier refresh, so false here shows both that the callback
  // ran again and that it saw no mark.
  EXPECT_FALSE(read_imported);
}

// A first run whose plan is empty applies nothing: the refresh of the next
// run ends the mark. A plan-only run's refresh is not kept, so the run
// after it is still the first.
TEST(LegacyImport, AnEmptyFirstRunEndsTheMarkAtTheNextRefresh) {
  Fixture f;
  bool read_imported = false;
  f.behaviour->read = [&](ResourceData& d) {
    read_imported = d.Imported();
    if (d.FirstReadAfterImport()) d.Set("name", d.Id());
    return tf::Diagnostics();
  };
  auto object = f.server->ImportResourceState("test_thing", "jdoe").imported.at(0);
  auto imported = f.server->ReadResource({"test_thing", object.state, object.private_state});
  // This read and the next take the same input, `imported`, which models a run whose refreshed
  // state was thrown away. Feeding `plan_only` into the next read would use up the mark one run
  // early.
  auto plan_only = f.server->ReadResource({"test_thing", imported.new_state, imported.private_state});
  EXPECT_TRUE(read_imported);
  auto first_run = f.server->ReadResource({"test_thing", imported.new_state, imported.private_state});
  EXPECT_TRUE(read_imported);
  EXPECT_EQ(first_run.private_state, plan_only.private_state);
  EXPECT_EQ(first_run.private_state, R"({"import_first_run":true,"schema_version":"0"})");

  // This read starts from the result that was kept. Over the chain the private state goes from
  // ".import_before_read" to "imported" to "import_first_run" and then to no mark, one step for
  // each read whose result is passed on.
  auto later = f.server->ReadResource({"test_thing", first_run.new_state, first_run.private_state});
  EXPECT_FALSE(read_imported);
  EXPECT_EQ(later.private_state, R"({"schema_version":"0"})");
  tf::Value changed = Thing({{"name", S("jdoe")}, {"description", S("d")}});
  auto planned = f.server->PlanResourceChange(
      {"test_thing", later.new_state, Wire(changed), Wire(changed), later.private_state});
  // With the mark gone after the refresh, a change planned now has none to hand to its apply.
  EXPECT_EQ(planned.planned_private, R"({"_new_extra_shim":{}})");
}

TEST(LegacyImport, Refusals) {
  Fixture f;
  EXPECT_EQ(f.server->ImportResourceState("test_other", "x").diagnostics[0].summary, "unknown resource type: test_other");
  EXPECT_NE(f.server->ImportResourceState("test_thing", "").diagnostics[0].summary.find("missing an identifier"),
            std::string::npos);
}

// The resource's own check refuses an identifier before anything is stored,
// the empty one included.
TEST(LegacyImport, ResourceCheckRefusesFirst) {
  // The provider is built by hand so that its importer can be replaced before the server is
  // constructed from it.
  Provider p = TestProvider(std::make_shared<Behaviour>());
  // The check returns a message to refuse and nullopt to accept. "ab" has no slash and is refused
  // with its own text quoted back, while "a/b" passes.
  p.resources.at("test_thing").importer = PassthroughImporter([](const std::string& id) -> std::optional<std::string> {
    if (id.find('/') == std::string::npos) return "expected <a>/<b>, got \"" + id + "\"";
    return std::nullopt;
  });
  ServerOptions options;
  options.text_log = std::make_shared<plugin::log::TextLogger>(std::make_shared<plugin::log::MemorySink>());
  Server server(p, options);
  // The empty identifier must yield this check's message and not the general "missing an
  // identifier" one, which proves that the check runs first.
  for (const char* id : {"", "ab"}) {
    auto refused = server.ImportResourceState("test_thing", id);
    ASSERT_EQ(refused.diagnostics.size(), 1u) << id;
    EXPECT_EQ(refused.diagnostics[0].summary, std::string("expected <a>/<b>, got \"") + id + "\"");
    EXPECT_TRUE(refused.imported.empty());
  }
  EXPECT_EQ(server.ImportResourceState("test_thing", "a/b").imported.size(), 1u);
}

TEST(LegacyRead, Outcomes) {
  struct Case {
    const char* what;
    tf::Value current;
    // An empty function stands for a callback that changes nothing and reports nothing.
    std::function<tf::Diagnostics(ResourceData&)> read;
    bool has_state, null_state, called;
    tf::Value description;
  };
  // The empty description and the empty tags list are deliberate: a read that confused zero values
  // with null would return them as null and fail the first case.
  const tf::Value current = Thing({{"id", S("a")}, {"name", S("a")}, {"description", S("")}, {"tags", L({})}});
  const std::vector<Case> cases = {
      {"unchanged values stay as they were", current, nullptr, true, false, true, S("")},
      {"values Set replace the state", current,
       [](ResourceData& d) { d.Set("description", "server"); return tf::Diagnostics(); }, true, false, true, S("server")},
      {"a cleared id drops the object", current, [](ResourceData& d) { d.SetId(""); return tf::Diagnostics(); }, true,
       true, true, {}},
      {"an error keeps the prior state", current,
       [](ResourceData&) { tf::Diagnostics d; d.add_error("Error reading", ""); return d; }, false, false, true, {}},
      {"an empty id is gone without asking", Thing({{"id", S("")}, {"name", S("a")}}), nullptr, true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    bool called = false;
    f.behaviour->read = [&](ResourceData& d) {
      called = true;
      return c.read ? c.read(d) : tf::Diagnostics();
    };
    auto r = f.server->ReadResource({"test_thing", Wire(c.current), ""});
    EXPECT_EQ(called, c.called);
    // A missing state and a null state mean different things. An error returns no state at all, so
    // the caller keeps its prior one, while a dropped object returns a state that is present and
    // null.
    EXPECT_EQ(r.new_state.has_value(), c.has_state);
    if (!c.has_state) continue;
    const tf::Value s = FromWire(r.new_state);
    EXPECT_EQ(s.is_null(), c.null_state);
    if (!c.null_state) {
      EXPECT_EQ(*s.attribute("description"), c.description);
      EXPECT_EQ(*s.attribute("tags"), L({}));
    }
  }
}

TEST(LegacyRead, NothingChangesInRead) {
  Fixture f;
  // Starts true so that the expected false can come only from the callback having run.
  bool changed = true;
  f.behaviour->read = [&](ResourceData& d) {
    changed = d.HasChanges({"name", "description"});
    return tf::Diagnostics();
  };
  (void)f.server->ReadResource({"test_thing", Wire(Thing({{"id", S("a")}, {"name", S("a")}})), ""});
  EXPECT_FALSE(changed);
}

TEST(LegacyUpgrade, RereadsStoredStateAgainstTheSchema) {
  struct Case {
    const char* what;
    // The first member is the JSON text and the second the flat string map. Each case fills one
    // and leaves the other empty.
    plugin::server::RawState raw;
    tf::Value expect;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown keys are dropped, missing ones null",
       {R"({"id":"a","name":"a","retired":"x","size":3})", {}}, Thing({{"id", S("a")}, {"name", S("a")}, {"size", N(3)}}),
       ""},
      {"lenient primitives", {R"({"id":"a","name":12,"enabled":"true","size":"4"})", {}},
       Thing({{"id", S("a")}, {"name", S("12")}, {"enabled", B(true)}, {"size", N(4)}}), ""},
      {"a flat map", {"", {{"id", "a"}, {"tags.#", "2"}, {"tags.0", "x"}, {"tags.1", "y"}, {"enabled", "false"}}},
       Thing({{"id", S("a")}, {"tags", L({"x", "y"})}, {"enabled", B(false)}}), ""},
      {"a wrong shape", {R"({"id":"a","tags":"x"})", {}}, {}, "missing expected ["},  // the value codec's text for a wrong shape
      {"an empty flat list", {"", {{"id", "a"}, {"tags.#", "0"}}}, Thing({{"id", S("a")}, {"tags", L({})}}), ""},
      // A stored count is never trusted to size anything: it must agree with the elements present.
      {"a count beyond the elements", {"", {{"id", "a"}, {"tags.#", "3"}, {"tags.0", "x"}, {"tags.1", "y"}}}, {},
       R"(stored count "3" does not match the 2 elements present)"},
      {"a huge count", {"", {{"id", "a"}, {"tags.#", "1000000000"}}}, {},
       R"(stored count "1000000000" does not match the 0 elements present)"},
      {"a count below the elements", {"", {{"id", "a"}, {"tags.#", "1"}, {"tags.0", "x"}, {"tags.1", "y"}}}, {},
       R"(stored count "1" does not match the 2 elements present)"},
      {"a negative count", {"", {{"id", "a"}, {"tags.#", "-1"}}}, {},
       R"(stored count "-1" does not match the 0 elements present)"},
      {"a count that is no number", {"", {{"id", "a"}, {"tags.#", "2x"}, {"tags.0", "x"}, {"tags.1", "y"}}}, {},
       R"(stored count "2x" does not match the 2 elements present)"},
      {"a gap in the indexes", {"", {{"id", "a"}, {"tags.#", "2"}, {"tags.0", "x"}, {"tags.2", "y"}}}, {},
       "stored list has no element 1 of the 2 counted"},
      {"elements without a count", {"", {{"id", "a"}, {"tags.0", "x"}}}, {},
       "stored count is missing for the 1 elements present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    auto r = f.server->UpgradeResourceState({"test_thing", 0, c.raw});
    // An empty `error` marks a case that must succeed. The failing cases are all broken in tags,
    // so the diagnostic must also point at that attribute.
    if (!c.error.empty()) {
      ASSERT_EQ(r.diagnostics.size(), 1u);
      EXPECT_EQ(r.diagnostics[0].summary, c.error);
      EXPECT_EQ(r.diagnostics[0].attribute, tf::Path::Root("tags"));
      continue;
    }
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    EXPECT_EQ(FromWire(r.upgraded_state), c.expect);
  }
  Fixture f;
  // With neither JSON nor a flat map there is nothing to upgrade, and the result holds no state
  // instead of a null object.
  EXPECT_FALSE(f.server->UpgradeResourceState({"test_thing", 0, plugin::server::RawState{}}).upgraded_state);
}

}  // namespace
}  // namespace legacy::testing
