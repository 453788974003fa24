// A failed update that may have changed the object (a lost reply): what the
// state and the private state say afterwards, and how the next refresh, plan
// and apply settle it.
#include <gtest/gtest.h>

#include <set>

#include "plugin/legacy/testing/test_support.h"
#include "plugin/legacy/unsettled.h"

namespace legacy::testing {
namespace unsettled_test {

using Names = std::set<std::string>;

tf::Value Existing(std::map<std::string, tf::Value> extra = {}) {
  std::map<std::string, tf::Value> a = {{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}};
  for (auto& [k, v] : extra) a[k] = v;
  return Thing(a);
}

tf::Diagnostics Error(const std::string& summary) {
  tf::Diagnostics d;
  d.add_error(summary, "");
  return d;
}

std::string Marked(const Names& names) {
  auto marked = WithUnsettled("", names);
  EXPECT_TRUE(marked.ok());
  return marked.ok() ? *marked : "";
}

Names MarkOf(const std::string& private_state) {
  auto names = ReadUnsettled(private_state);
  EXPECT_TRUE(names.ok()) << private_state;
  return names.ok() ? *names : Names{};
}

TEST(LegacyUnsettled, FailedUpdateTakesWhatOneReadFinds) {
  enum class Outcome { kRefused, kSettled, kReadFails, kGone };
  struct Case {
    const char* what;
    Outcome outcome;
    std::map<std::string, tf::Value> expect;
    Names unsettled;
  };
  // The update sets a description, turns "enabled" off and takes the size
  // out; the server shows the new description and no size.
  const tf::Value prior = Existing({{"description", S("old")}, {"enabled", B(true)}, {"size", N(5)}, {"owner", S("o")}});
  const tf::Value planned = Existing({{"description", S("new")}, {"enabled", B(false)}, {"owner", S("o")}});
  const std::map<std::string, tf::Value> unknown = {
      {"description", NullOf("description")}, {"enabled", NullOf("enabled")}, {"size", NullOf("size")}};
  const std::vector<Case> cases = {
      {"a refused update keeps the prior values", Outcome::kRefused,
       {{"description", S("old")}, {"enabled", B(true)}, {"size", N(5)}}, {}},
      {"after a lost reply the read settles each attribute the update changed", Outcome::kSettled,
       {{"description", S("new")}, {"enabled", B(false)}, {"size", NullOf("size")}}, {}},
      {"where that read fails too they are not known", Outcome::kReadFails, unknown,
       {"description", "enabled", "size"}},
      {"a read that finds the object gone settles nothing", Outcome::kGone, unknown,
       {"description", "enabled", "size"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Names asked;
    int reads = 0;
    f.behaviour->update = [&](ResourceData& d) {
      if (c.outcome != Outcome::kRefused) d.SettleAfterFailure();
      return Error("boom");
    };
    f.behaviour->read = [&](ResourceData& d) {
      ++reads;
      for (const char* key : {"name", "description", "enabled", "size", "mode", "owner"}) {
        if (d.ReadsServerValue(key)) asked.insert(key);
      }
      if (c.outcome == Outcome::kReadFails) return Error("read failed");
      if (c.outcome == Outcome::kGone) d.SetId("");
      d.Set("description", "new");
      d.Set("enabled", false);
      d.Set("owner", "another");  // not changed by the update: the state keeps its own
      return tf::Diagnostics();
    };
    auto r = f.server->ApplyResourceChange({"test_thing", Wire(prior), Wire(planned), Wire(planned), ""});
    ASSERT_TRUE(r.diagnostics.has_error());
    EXPECT_EQ(reads, c.outcome == Outcome::kRefused ? 0 : 1);
    if (c.outcome != Outcome::kRefused) {
      EXPECT_EQ(asked, (Names{"description", "enabled", "size"}));
    }
    const tf::Value s = FromWire(r.new_state);
    for (const auto& [name, v] : c.expect) EXPECT_EQ(*s.attribute(name), v) << name;
    EXPECT_EQ(*s.attribute("owner"), S("o"));
    EXPECT_EQ(*s.attribute("name"), S("a"));
    EXPECT_EQ(MarkOf(r.private_state), c.unsettled);
  }
}

// The next refresh reads what is unsettled from the server, as the read
// after an import does; a value the read does not find stays null.
TEST(LegacyUnsettled, TheNextReadSettlesThem) {
  Fixture f;
  Names asked;
  f.behaviour->read = [&](ResourceData& d) {
    for (const char* key : {"name", "description", "enabled", "mode"}) {
      if (d.ReadsServerValue(key)) asked.insert(key);
    }
    if (d.ReadsServerValue("description")) d.Set("description", "held");
    return tf::Diagnostics();
  };
  const tf::Value current = Existing({{"description", NullOf("description")}});
  auto r = f.server->ReadResource({"test_thing", Wire(current), Marked({"description", "enabled"})});
  ASSERT_FALSE(r.diagnostics.has_error());
  EXPECT_EQ(asked, (Names{"description", "enabled"}));
  const tf::Value s = FromWire(r.new_state);
  EXPECT_EQ(*s.attribute("description"), S("held"));
  EXPECT_TRUE(s.attribute("enabled")->is_null());
  EXPECT_EQ(MarkOf(r.private_state), Names{});

  // An ordinary read takes nothing from the server.
  asked.clear();
  f.server->ReadResource({"test_thing", Wire(current), ""});
  EXPECT_EQ(asked, Names{});
}

// A plan made without a refresh sends the configuration's value of what is
// unsettled, also where the state's null matches it (a removal is planned
// as the zero value, so that Terraform sees a change); the apply sends it
// and the mark ends.
TEST(LegacyUnsettled, APlanWithoutRefreshSendsTheConfiguration) {
  struct Case {
    const char* what;
    std::map<std::string, tf::Value> config;
    Names unsettled;
    std::map<std::string, tf::Value> planned;  // empty: no change
    Names changed, removed;                    // as the update sees them
  };
  const std::vector<Case> cases = {
      {"configured values", {{"description", S("d")}, {"enabled", B(true)}, {"size", N(0)}},
       {"description", "enabled", "size"},
       {{"description", S("d")}, {"enabled", B(true)}, {"size", N(0)}},
       {"description", "enabled", "size"}, {}},
      {"values left out are removed", {}, {"description", "enabled", "size", "tags"},
       {{"description", S("")}, {"enabled", B(false)}, {"size", N(0)}, {"tags", L({})}},
       {"description", "enabled", "size", "tags"}, {"description", "enabled", "size", "tags"}},
      {"a zero configured", {{"description", S("")}, {"enabled", B(false)}}, {"description", "enabled"},
       {{"description", S("")}, {"enabled", B(false)}}, {"description", "enabled"}, {}},
      {"a value the resource never removes, left out, sends nothing", {}, {"owner"}, {}, {}, {}},
      {"without the mark a null state matches", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Names changed, removed;
    f.behaviour->update = [&](ResourceData& d) {
      for (const char* key : {"description", "enabled", "size", "tags", "owner", "mode"}) {
        if (d.HasChange(key)) changed.insert(key);
        if (d.Removed(key)) removed.insert(key);
      }
      return tf::Diagnostics();
    };
    const tf::Value prior = Existing();
    std::map<std::string, tf::Value> config_attributes = {{"name", S("a")}, {"id", S("a")}};
    for (const auto& [k, v] : c.config) config_attributes[k] = v;
    const tf::Value config = Thing(config_attributes);
    const std::string marked = Marked(c.unsettled);
    auto plan = f.server->PlanResourceChange({"test_thing", Wire(prior), Wire(config), Wire(config), marked});
    ASSERT_FALSE(plan.diagnostics.has_error());
    const tf::Value planned = FromWire(plan.planned_state);
    if (c.planned.empty()) {
      EXPECT_EQ(planned, prior);
      continue;
    }
    EXPECT_NE(planned, prior);
    for (const auto& [name, v] : c.planned) EXPECT_EQ(*planned.attribute(name), v) << name;
    EXPECT_EQ(MarkOf(plan.planned_private), c.unsettled);

    auto applied = f.server->ApplyResourceChange(
        {"test_thing", Wire(prior), plan.planned_state, Wire(config), plan.planned_private});
    ASSERT_FALSE(applied.diagnostics.has_error());
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(MarkOf(applied.private_state), Names{});
  }
}

// An update refused again keeps what is unsettled; one that may have
// changed the object again settles it with the rest.
TEST(LegacyUnsettled, AFailedUpdateKeepsOrSettlesTheMark) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "lost" : "refused");
    Fixture f;
    f.behaviour->update = [&](ResourceData& d) {
      if (lost) d.SettleAfterFailure();
      return Error("boom");
    };
    f.behaviour->read = [](ResourceData& d) {
      if (d.ReadsServerValue("enabled")) d.Set("enabled", true);
      return tf::Diagnostics();
    };
    const tf::Value prior = Existing();
    const tf::Value config = Existing({{"description", S("d")}, {"enabled", B(false)}});
    auto plan = f.server->PlanResourceChange({"test_thing", Wire(prior), Wire(config), Wire(config), Marked({"enabled"})});
    auto applied = f.server->ApplyResourceChange(
        {"test_thing", Wire(prior), plan.planned_state, Wire(config), plan.planned_private});
    ASSERT_TRUE(applied.diagnostics.has_error());
    const tf::Value s = FromWire(applied.new_state);
    EXPECT_EQ(MarkOf(applied.private_state), lost ? Names{} : Names{"enabled"});
    EXPECT_EQ(*s.attribute("enabled"), lost ? B(true) : NullOf("enabled"));
  }
}

}  // namespace unsettled_test
}  // namespace legacy::testing
