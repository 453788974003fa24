#include <gtest/gtest.h>

#include "plugin/legacy/private_record.h"
#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/testing/test_support.h"

namespace legacy::testing {
namespace {

std::string RecordIn(const std::string& private_state) {
  auto record = ReadPrivateRecord(private_state);
  EXPECT_TRUE(record.ok());
  return record.ok() ? *record : "<invalid>";
}

// One object's life: each call sees the record the one before it left,
// and a new object, created or imported, starts without one.
TEST(LegacyRecord, LastsAsLongAsTheObject) {
  Fixture f = Fixture::WithoutUpdate();
  std::string seen;
  auto sees_then_keeps = [&seen](const std::string& replacement) {
    return [&seen, replacement](ResourceData& d) {
      seen = d.Record();
      if (!replacement.empty()) d.SetRecord(replacement);
      if (d.Id().empty()) d.SetId("a");
      return tf::Diagnostics();
    };
  };

  // A replacement's create is planned with the old object's private state,
  // which Terraform hands the old object's delete where it goes first: the
  // record goes on with it, and the create starts without one.
  const tf::Value config = Thing({{"name", S("a")}});
  auto create_plan = f.server->PlanResourceChange({"test_thing", Wire(tf::Value::Null(ThingType())), Wire(config),
                                                   Wire(config), R"({"record":"the replaced object's"})"});
  EXPECT_EQ(RecordIn(create_plan.planned_private), "the replaced object's");
  const tf::Value old_object = Thing({{"id", S("old")}, {"name", S("a")}});
  f.behaviour->destroy = [&seen](ResourceData& d) {
    seen = d.Record();
    return tf::Diagnostics();
  };
  auto deleted = f.server->ApplyResourceChange({"test_thing", Wire(old_object), Wire(tf::Value::Null(ThingType())),
                                                Wire(tf::Value::Null(ThingType())), create_plan.planned_private});
  ASSERT_TRUE(deleted.diagnostics.empty());
  EXPECT_EQ(seen, "the replaced object's");
  f.behaviour->create = sees_then_keeps("created");
  auto created = f.server->ApplyResourceChange(
      {"test_thing", Wire(tf::Value::Null(ThingType())), create_plan.planned_state, Wire(config),
       create_plan.planned_private});
  ASSERT_TRUE(created.diagnostics.empty());
  EXPECT_EQ(seen, "");
  EXPECT_EQ(created.private_state, R"({"record":"created"})");

  // A refresh that finds work left keeps the record it does not replace.
  f.behaviour->read = [&](ResourceData& d) {
    seen = d.Record();
    d.Set("pending", std::vector<std::string>{"x"});
    return tf::Diagnostics();
  };
  auto refreshed = f.server->ReadResource({"test_thing", created.new_state, created.private_state});
  ASSERT_TRUE(refreshed.diagnostics.empty());
  EXPECT_EQ(seen, "created");
  EXPECT_EQ(RecordIn(refreshed.private_state), "created");

  auto plan = f.server->PlanResourceChange(
      {"test_thing", refreshed.new_state, refreshed.new_state, Wire(config), refreshed.private_state});
  ASSERT_TRUE(plan.diagnostics.empty());
  EXPECT_EQ(plan.planned_private, R"({"_new_extra_shim":{},"record":"created"})");
  f.behaviour->change_in_place = sees_then_keeps("changed in place");
  auto changed = f.server->ApplyResourceChange(
      {"test_thing", refreshed.new_state, plan.planned_state, Wire(config), plan.planned_private});
  ASSERT_TRUE(changed.diagnostics.empty());
  EXPECT_EQ(seen, "created");
  EXPECT_EQ(RecordIn(changed.private_state), "changed in place");

  f.behaviour->read = sees_then_keeps("read");
  auto read = f.server->ReadResource({"test_thing", changed.new_state, changed.private_state});
  EXPECT_EQ(seen, "changed in place");
  EXPECT_EQ(RecordIn(read.private_state), "read");

  auto imported = f.server->ImportResourceState("test_thing", "a");
  ASSERT_EQ(imported.imported.size(), 1u);
  EXPECT_EQ(RecordIn(imported.imported[0].private_state), "");
  f.behaviour->read = sees_then_keeps("found on import");
  auto after_import =
      f.server->ReadResource({"test_thing", imported.imported[0].state, imported.imported[0].private_state});
  EXPECT_EQ(seen, "");
  EXPECT_EQ(after_import.private_state, R"({"imported":true,"record":"found on import","schema_version":"0"})");
}

// What a call that fails, or takes the record out, leaves in the private
// state.
TEST(LegacyRecord, FailuresAndRemoval) {
  const tf::Value none = tf::Value::Null(ThingType());
  const tf::Value existing = Thing({{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}});
  const tf::Value changed = existing.with_attribute("description", S("d"));
  auto fails_after = [](std::string record) {
    return [record](ResourceData& d) {
      if (d.Id().empty()) d.SetId("a");
      d.SetRecord(record);
      tf::Diagnostics diags;
      diags.add_error("refused", "");
      return diags;
    };
  };
  struct Case {
    const char* what;
    tf::Value prior, planned;
    Behaviour behaviour;
    std::string record;  // what the private state keeps after the apply
  };
  const std::vector<Case> cases = {
      {"a failed create that keeps its object keeps the record it set", none,
       Thing({{"name", S("a")}, {"id", Unknown("id")}}), {.create = fails_after("half made")}, "half made"},
      {"a failed update keeps the record it was given when it changed none", existing, changed,
       {.update = [](ResourceData&) {
         tf::Diagnostics diags;
         diags.add_error("refused", "");
         return diags;
       }},
       "planned"},
      {"a failed update hands back the record it set, for the change tried again", existing, changed,
       {.update = fails_after("half done")}, "half done"},
      {"so does a failed delete", existing, none, {.destroy = fails_after("half gone")}, "half gone"},
      {"the empty record takes it out", existing, changed,
       {.update = [](ResourceData& d) { d.SetRecord(""); return tf::Diagnostics(); }}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    *f.behaviour = c.behaviour;
    auto r = f.server->ApplyResourceChange(
        {"test_thing", Wire(c.prior), Wire(c.planned), Wire(c.planned), R"({"record":"planned"})"});
    EXPECT_EQ(RecordIn(r.private_state), c.record);
  }
}

// A failed update or delete hands back the prior object with what is left
// to settle as the callback found it, so that the change tried again, or a
// plan, starts from there. A failed delete hands back whatever else the
// callback Set too (what the object holds now, such as a value it let go,
// cleared); a failed update keeps its other values the prior ones.
TEST(LegacyRecord, FailureHandsBackWhatIsLeftToSettle) {
  const tf::Value none = tf::Value::Null(ThingType());
  const tf::Value existing =
      Thing({{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}, {"pending", L({"x", "y"})}});
  auto fails_leaving = [](ResourceData& d) {
    d.Set("pending", std::vector<std::string>{"y"});
    d.Set("description", std::string("held now"));
    tf::Diagnostics diags;
    diags.add_error("refused", "");
    return diags;
  };
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "delete" : "update");
    Fixture f = Fixture::WithoutUpdate();
    if (destroy) {
      f.behaviour->destroy = fails_leaving;
    } else {
      f.behaviour->change_in_place = fails_leaving;
    }
    const tf::Value planned = destroy ? none : existing.with_attribute("pending", NullOf("pending"));
    auto r = f.server->ApplyResourceChange(
        {"test_thing", Wire(existing), Wire(planned), Wire(planned), R"({"record":"planned"})"});
    ASSERT_TRUE(r.diagnostics.has_error());
    const tf::Value state = FromWire(r.new_state);
    EXPECT_EQ(state.attribute("pending"), L({"y"}));
    EXPECT_EQ(state.attribute("description"), destroy ? S("held now") : existing.attribute("description"));
  }
}

}  // namespace
}  // namespace legacy::testing
