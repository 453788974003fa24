/*
 * Drives ApplyResourceChange with a fixture server whose callbacks a test sets through the
 * behaviour object before the call, then checks the decoded state, the diagnostics and the
 * legacy_type_system flag. Apply turns a prior and a planned object into one call: a null prior
 * leads to create, a null planned object to delete, and two objects to update or a change in
 * place. Observe runs a probing callback inside such a call and brings back how one attribute
 * reads there. The tables build a new fixture for each case, so no callback carries over to the
 * next.
 */
#include <gtest/gtest.h>

#include "plugin/legacy/testing/test_support.h"

namespace legacy::testing {
namespace {

// As the prior state this makes the call a create, since a null object yields no id; as the
// planned state it makes the call a delete.
const tf::Value kNoThing = tf::Value::Null(ThingType());

// The id is what makes the server treat the object as existing: with an empty one it would run
// create even for a non-null prior. Entries of `extra` replace the base ones, so {"name", "a."}
// gives the same object with its name respelled.
tf::Value Existing(std::map<std::string, tf::Value> extra = {}) {
  std::map<std::string, tf::Value> a = {{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}};
  for (auto& [k, v] : extra) a[k] = v;
  return Thing(a);
}

// The planned object also goes in as the configuration, so a zero in the plan counts as
// configured. The private bytes are empty, so no import mark, record or unsettled name from an
// earlier call plays a part.
plugin::server::ApplyResourceChangeResult Apply(Fixture& f, const tf::Value& prior, const tf::Value& planned) {
  return f.server->ApplyResourceChange({"test_thing", Wire(prior), Wire(planned), Wire(planned), ""});
}

tf::Diagnostics Error(const std::string& summary) {
  tf::Diagnostics d;
  d.add_error(summary, "");
  return d;
}

// The unknown id is dropped from the planned values before the diff is made, so the id in the new
// state can come only from SetId. Private state is built up from the text "null" and is expected
// to stay that, although the configuration holds an empty description.
TEST(LegacyApply, CreateStoresPlanSetValuesAndId) {
  Fixture f;
  f.behaviour->create = [](ResourceData& d) {
    d.SetId("new-id");
    EXPECT_FALSE(d.Set("size", 7).has_value());
    return tf::Diagnostics();
  };
  auto r = Apply(f, kNoThing, Thing({{"name", S("a")}, {"description", S("")}, {"id", Unknown("id")}}));
  ASSERT_TRUE(r.diagnostics.empty());
  EXPECT_TRUE(r.legacy_type_system);
  EXPECT_EQ(r.private_state, "null");
  const tf::Value s = FromWire(r.new_state);
  EXPECT_EQ(*s.attribute("id"), S("new-id"));
  EXPECT_EQ(*s.attribute("size"), N(7));
  EXPECT_EQ(*s.attribute("description"), S(""));  // kept in the planned form
  // Neither planned nor Set, so it must stay null and not turn into an empty list.
  EXPECT_TRUE(s.attribute("tags")->is_null());
}

TEST(LegacyApply, Outcomes) {
  struct Case {
    const char* what;
    tf::Value prior, planned;
    Behaviour behaviour;
    // `flag` is the expected legacy_type_system. It goes with a state that is kept: the delete
    // branch returns before setting it, and a create or update that ends without an id takes it
    // back.
    bool null_state, flag;
    tf::Value expect_description;  // when not null_state
  };
  const tf::Value changed = Existing({{"description", S("new")}});
  // What decides a failed create is the id, not the error: with no id the state is null, with one
  // the object is kept beside the error. The failed update Sets size to 3, yet gets its prior
  // object back, because only cleared_at_plan attributes that were Set are carried over on that
  // path.
  const std::vector<Case> cases = {
      {"create failing before SetId records nothing", kNoThing, Thing({{"name", S("a")}, {"id", Unknown("id")}}),
       {.create = [](ResourceData&) { return Error("boom"); }}, true, false, {}},
      {"create failing after SetId keeps the object", kNoThing,
       Thing({{"name", S("a")}, {"description", S("d")}, {"id", Unknown("id")}}),
       {.create = [](ResourceData& d) { d.SetId("x"); return Error("boom"); }}, false, true, S("d")},
      {"a failed update leaves the prior state", Existing({{"description", S("old")}}), changed,
       {.update = [](ResourceData& d) { d.Set("size", 3); return Error("boom"); }}, false, true, S("old")},
      {"an update that succeeds stores the plan", Existing({{"description", S("old")}}), changed, {}, false, true, S("new")},
      {"an update that clears the id drops the object", Existing(), changed,
       {.update = [](ResourceData& d) { d.SetId(""); return tf::Diagnostics(); }}, true, false, {}},
      {"delete gives null even when it fails", Existing(), kNoThing,
       {.destroy = [](ResourceData&) { return Error("boom"); }}, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    *f.behaviour = c.behaviour;
    auto r = Apply(f, c.prior, c.planned);
    EXPECT_EQ(r.legacy_type_system, c.flag);
    const tf::Value s = FromWire(r.new_state);
    EXPECT_EQ(s.is_null(), c.null_state);
    if (!c.null_state) {
      EXPECT_EQ(*s.attribute("description"), c.expect_description);
    }
  }
}

// The record reads a value taken out of the configuration as its zero
// value; the state keeps what Terraform planned for it, so a zero configured
// later differs from it. Zeros the plan holds and values the callback sets
// stay.
TEST(LegacyApply, RemovedValuesKeepThePlannedNull) {
  Fixture f;
  f.behaviour->update = [](ResourceData& d) {
    d.Set("user", "set by the callback");
    return tf::Diagnostics();
  };
  const tf::Value prior = Existing({{"description", S("d")}, {"enabled", B(true)}, {"size", N(5)},
                                    {"tags", L({"x"})}, {"group", S("g")}});
  // description, enabled and size are left out and so planned as null, while tags and group are
  // planned as an empty list and empty text. Both kinds read as zero values in the record, so only
  // the comparison with the plan can tell them apart in the new state.
  const tf::Value planned = Existing({{"tags", L({})}, {"group", S("")}});
  auto r = Apply(f, prior, planned);
  ASSERT_TRUE(r.diagnostics.empty());
  EXPECT_TRUE(r.legacy_type_system);
  const tf::Value s = FromWire(r.new_state);
  EXPECT_TRUE(s.attribute("description")->is_null());
  EXPECT_TRUE(s.attribute("enabled")->is_null());
  EXPECT_TRUE(s.attribute("size")->is_null());
  EXPECT_EQ(*s.attribute("tags"), L({}));
  EXPECT_EQ(*s.attribute("group"), S(""));
  EXPECT_EQ(*s.attribute("user"), S("set by the callback"));
  // Compares the whole object, so an attribute not named above that drifted from the plan would
  // also fail here.
  EXPECT_EQ(s, planned.with_attribute("user", S("set by the callback")));
}

// Without an update, a change that only respells the name as the same
// object or clears what a refresh left pending is made in place by the
// resource's callback; the state takes the planned values and what the
// callback Sets. Any other change is refused.
TEST(LegacyApply, ChangeInPlaceWithoutUpdate) {
  struct Case {
    const char* what;
    tf::Value planned;
    FieldValue still_pending;  // what the callback Sets; nil: nothing
    bool called;
    std::string error;
    tf::Value state;  // when no error
  };
  const tf::Value prior = Existing({{"pending", L({"x", "y"})}});
  // The last case shows that the diff is judged as a whole: clearing pending alone would be
  // allowed, but the added description is neither cleared at plan nor a respelling, so the
  // callback is not run even for the part it could do.
  const std::vector<Case> cases = {
      {"cleared only", Existing(), {}, true, "", Existing()},
      {"cleared, the callback keeping what it could not do", Existing(), std::vector<std::string>{"y"}, true, "",
       Existing({{"pending", L({"y"})}})},
      {"respelled and cleared", Existing({{"name", S("a.")}}), {}, true, "", Existing({{"name", S("a.")}})},
      {"cleared beside another change", Existing({{"description", S("d")}}), {}, false, "doesn't support update", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no update callback, the server has to decide from the diff whether change_in_place may
    // run.
    Fixture f = Fixture::WithoutUpdate();
    bool called = false;
    std::pair<FieldValue, FieldValue> pending_change;
    f.behaviour->change_in_place = [&](ResourceData& d) {
      called = true;
      pending_change = d.GetChange("pending");
      // A nil still_pending means that the callback Sets nothing and the planned clearing stands.
      // With {"y"} the state must hold "y" in place of the planned null, so that the rest is
      // cleared by a later change.
      if (!c.still_pending.is_nil()) d.Set("pending", c.still_pending);
      return tf::Diagnostics();
    };
    auto r = Apply(f, prior, c.planned);
    EXPECT_EQ(called, c.called);
    if (!c.error.empty()) {
      ASSERT_EQ(r.diagnostics.size(), 1u);
      EXPECT_EQ(r.diagnostics[0].summary, c.error);
      continue;
    }
    ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].summary;
    // The callback must see the old entries to know what to clear, and an empty list as the new
    // value: GetChange gives {"x", "y"} and {} although the plan holds null.
    EXPECT_EQ(pending_change.first, FieldValue(std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(pending_change.second, FieldValue(std::vector<std::string>{}));
    EXPECT_EQ(FromWire(r.new_state), c.state);
  }
}

// The callback's diagnostics pass through Run, which puts this text in place of an empty summary.
// There must still be one diagnostic, so the error is neither lost nor doubled.
TEST(LegacyApply, EmptySummaryIsMended) {
  Fixture f;
  f.behaviour->update = [](ResourceData&) { return Error(""); };
  auto r = Apply(f, Existing(), Existing({{"description", S("x")}}));
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary,
            "Empty Summary: This is always a bug in the provider and should be reported to the provider developers.");
}

// What a callback sees of one attribute at apply time.
struct Seen {
  FieldValue value;
  // `exists` comes from GetOkExists and holds for a false or 0 that is set; `ok` comes from GetOk
  // and is false for zero values. `removed` tells a value taken out of the configuration from a
  // zero configured in its place.
  bool exists = false, ok = false, changed = false, removed = false;
};

// The same probe serves as create and update, so the prior object alone decides which one runs. It
// reads before SetId, and gives a new object an id so that the create has something to record.
Seen Observe(const tf::Value& prior, const tf::Value& planned, const std::string& key) {
  Fixture f;
  Seen seen;
  auto look = [&seen, key](ResourceData& d) {
    auto e = d.GetOkExists(key);
    seen = {e.value, e.ok, d.GetOk(key).ok, d.HasChange(key), d.Removed(key)};
    if (d.Id().empty()) d.SetId("new");
    return tf::Diagnostics();
  };
  f.behaviour->create = look;
  f.behaviour->update = look;
  auto r = Apply(f, prior, planned);
  EXPECT_TRUE(r.diagnostics.empty());
  return seen;
}

TEST(LegacyResourceData, PresenceAtApply) {
  struct Case {
    const char* what;
    tf::Value prior, planned;
    std::string key;
    FieldValue value;
    bool exists, ok, changed;
    bool removed = false;
  };
  auto create = [](std::map<std::string, tf::Value> a) {
    a["name"] = S("a");
    a["id"] = Unknown("id");
    return Thing(a);
  };
  // The same planned value can read differently by its prior. A create with false reports no
  // change, while null to false on an existing object does. For size, 5 to null and 5 to 0 both
  // read as 0 and changed, and differ only in `removed`; 0 to null is no change at all. Empty text
  // on a create does not exist, but text removed by an update does.
  const std::vector<Case> cases = {
      {"create with false", kNoThing, create({{"enabled", B(false)}}), "enabled", false, true, false, false},
      {"create with 0", kNoThing, create({{"size", N(0)}}), "size", int64_t{0}, true, false, false},
      {"create with text", kNoThing, create({{"description", S("d")}}), "description", "d", true, true, true},
      {"create with empty text", kNoThing, create({{"description", S("")}}), "description", "", false, false, false},
      {"create with null", kNoThing, create({}), "description", "", false, false, false},
      {"create with empty list", kNoThing, create({{"tags", L({})}}), "tags", std::vector<std::string>{}, false, false,
       false},
      {"update, unchanged", Existing({{"description", S("d")}}), Existing({{"description", S("d")}, {"size", N(1)}}),
       "description", "d", true, true, false},
      {"update, changed", Existing({{"description", S("d")}}), Existing({{"description", S("e")}}), "description", "e",
       true, true, true},
      {"update, removed from the configuration", Existing({{"description", S("d")}}),
       Existing({{"size", N(1)}}), "description", "", true, false, true, true},
      // A removed number reads as a set 0; only Removed tells it from a configured one.
      {"update, number removed", Existing({{"size", N(5)}}), Existing({{"description", S("d")}}), "size", int64_t{0},
       true, false, true, true},
      {"update, number set to 0", Existing({{"size", N(5)}}), Existing({{"size", N(0)}}), "size", int64_t{0}, true,
       false, true, false},
      {"update, prior 0 removed is no change", Existing({{"size", N(0)}}), Existing({{"description", S("d")}}), "size",
       int64_t{0}, true, false, false, false},
      {"update, false removed", Existing({{"enabled", B(true)}}), Existing({{"size", N(1)}}), "enabled", false, true,
       false, true, true},
      {"update, list removed plans as empty", Existing({{"tags", L({"x"})}}), Existing({{"tags", L({})}}), "tags",
       std::vector<std::string>{}, true, false, true, false},
      {"update, empty text over null", Existing(), Existing({{"description", S("")}, {"size", N(1)}}), "description",
       "", false, false, false},
      {"update, prior zero kept", Existing({{"enabled", B(false)}}), Existing({{"enabled", B(false)}, {"size", N(1)}}),
       "enabled", false, true, false, false},
      // The prior state holds nothing: false is set, not a zero kept.
      {"update, null to false is a change", Existing(), Existing({{"enabled", B(false)}, {"size", N(1)}}), "enabled",
       false, true, false, true},
      {"update, null to 0 is a change", Existing(), Existing({{"size", N(0)}}), "size", int64_t{0}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen s = Observe(c.prior, c.planned, c.key);
    EXPECT_EQ(s.value, c.value);
    EXPECT_EQ(s.exists, c.exists);
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.removed, c.removed);
  }
}

TEST(LegacyResourceData, SetRefusesBadAddressesAndLogsThem) {
  Fixture f;
  std::vector<std::string> errors;
  FieldValue after_nil;
  f.behaviour->create = [&](ResourceData& d) {
    for (auto [key, value] : std::vector<std::pair<std::string, FieldValue>>{
             {"tags.0", "x"}, {"nope", "x"}, {"a.b", "x"}, {"size", "seven"}}) {
      // A Set that is accepted is recorded as empty text, so a bad address let through would show
      // up as a mismatch in the list below.
      auto err = d.Set(key, value);
      errors.push_back(err ? err->to_string() : "");
    }
    // Setting nil is allowed and empties the attribute: the planned {"t"} must read back as an
    // empty list at once, and reach the state as one.
    d.Set("tags", FieldValue());
    after_nil = d.Get("tags");
    // Without an id the create would hand back a null object, and the check of tags in the new
    // state would have nothing to read.
    d.SetId("x");
    return tf::Diagnostics();
  };
  auto r = Apply(f, kNoThing, Thing({{"name", S("a")}, {"tags", L({"t"})}, {"id", Unknown("id")}}));
  EXPECT_EQ(errors, (std::vector<std::string>{"tags.0: can only set full list",
                                              "Invalid address to set: []string{\"nope\"}",
                                              "Invalid address to set: []string{\"a\", \"b\"}",
                                              "size: '' expected type 'int', got unconvertible type 'string'"}));
  EXPECT_EQ(after_nil, FieldValue(std::vector<std::string>{}));
  EXPECT_EQ(*FromWire(r.new_state).attribute("tags"), L({}));
  auto lines = f.lines->Lines();
  // One line for each refused Set; setting nil logs nothing.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[ERROR] setting state: tags.0: can only set full list\n");
}

}  // namespace
}  // namespace legacy::testing
