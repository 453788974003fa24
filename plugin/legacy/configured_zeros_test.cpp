#include <gtest/gtest.h>

#include "plugin/legacy/resource_data.h"
#include "plugin/legacy/testing/test_support.h"

namespace legacy::testing {
namespace {

// Plays Terraform's part over several applies: refresh, plan, and an apply
// when the plan changes the state, the private state kept between calls.
// The callbacks note what a create or update would send of "size" and
// "enabled": "zero", "set", or "removed".
class Terraform {
 public:
  Terraform(tf::Value state, std::string private_state) : state_(std::move(state)), private_(std::move(private_state)) {
    auto note = [this](ResourceData& d, bool create) {
      for (const char* key : {"size", "enabled"}) {
        if (create ? !d.GetOkExists(key).ok : !d.HasChange(key)) continue;
        sent_[key] = d.Removed(key) ? "removed" : d.Get(key).is_zero() ? "zero" : "set";
      }
    };
    f_.behaviour->create = [note](ResourceData& d) {
      note(d, true);
      d.SetId(d.Get("name").as_string());
      return tf::Diagnostics();
    };
    f_.behaviour->update = [note](ResourceData& d) {
      note(d, false);
      return tf::Diagnostics();
    };
  }

  // What the apply sent, empty when the plan changed nothing.
  std::map<std::string, std::string> Apply(const tf::Value& config) {
    sent_.clear();
    if (!state_.is_null()) {
      auto read = f_.server->ReadResource({"test_thing", Wire(state_), private_});
      EXPECT_FALSE(read.diagnostics.has_error());
      state_ = FromWire(read.new_state);
      private_ = read.private_state;
    }
    const tf::Value proposed = state_.is_null() ? config : config.with_attribute("id", *state_.attribute("id"));
    auto plan = f_.server->PlanResourceChange({"test_thing", Wire(state_), Wire(proposed), Wire(config), private_});
    EXPECT_FALSE(plan.diagnostics.has_error());
    if (!state_.is_null() && FromWire(plan.planned_state) == state_) return {};
    auto applied =
        f_.server->ApplyResourceChange({"test_thing", Wire(state_), plan.planned_state, Wire(config), plan.planned_private});
    EXPECT_FALSE(applied.diagnostics.has_error());
    state_ = FromWire(applied.new_state);
    private_ = applied.private_state;
    sent_["applied"] = "yes";
    return sent_;
  }

  const tf::Value& state() const { return state_; }

 private:
  Fixture f_;
  tf::Value state_;
  std::string private_;
  std::map<std::string, std::string> sent_;
};

using Sent = std::map<std::string, std::string>;

// A 0 the configuration sets is a value: taken out of the configuration,
// it is removed; one that no configuration set (a release without this
// record wrote it for a value taken out) does not stop a configured one
// from being sent; the null-versus-zero slop stays forgiven everywhere
// else, for a false too.
TEST(LegacyConfiguredZeros, ZerosAreSentAndRemoved) {
  const tf::Value bare = Thing({{"name", S("a")}});
  const tf::Value zero_size = Thing({{"name", S("a")}, {"size", N(0)}});
  const tf::Value false_enabled = Thing({{"name", S("a")}, {"enabled", B(false)}});
  const tf::Value existing_zero = Thing({{"id", S("a")}, {"name", S("a")}, {"mode", S("auto")}, {"size", N(0)}});
  struct Case {
    const char* what;
    tf::Value state;
    std::string private_state;
    std::vector<std::pair<tf::Value, Sent>> applies;  // each configuration, and what its apply sent
    tf::Value size_at_end;
  };
  const Case cases[] = {
      {"a configured 0 taken out is removed",
       tf::Value::Null(ThingType()), "",
       {{zero_size, {{"applied", "yes"}, {"size", "zero"}}}, {bare, {{"applied", "yes"}, {"size", "removed"}}},
        {bare, {}}},
       NullOf("size")},
      // FreeIPA keeps no flag apart from false.
      {"a configured false taken out plans nothing", tf::Value::Null(ThingType()), "",
       {{false_enabled, {{"applied", "yes"}, {"enabled", "zero"}}}, {bare, {}}}, NullOf("size")},
      {"a configured 0 kept plans nothing", tf::Value::Null(ThingType()), "",
       {{zero_size, {{"applied", "yes"}, {"size", "zero"}}}, {zero_size, {}}}, N(0)},
      {"a 0 no configuration set does not stop a configured 0", existing_zero, "null",
       {{zero_size, {{"applied", "yes"}, {"size", "zero"}}}, {zero_size, {}}, {bare, {{"applied", "yes"}, {"size", "removed"}}}},
       NullOf("size")},
      {"a 0 no configuration set, dropped from the configuration, plans nothing", existing_zero, "null",
       {{bare, {}}}, NullOf("size")},
      {"an imported object keeps the server's zeros until its first apply", existing_zero, R"({"imported":true})",
       {{bare, {}}}, N(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terraform terraform(c.state, c.private_state);
    for (size_t i = 0; i < c.applies.size(); ++i) {
      EXPECT_EQ(terraform.Apply(c.applies[i].first), c.applies[i].second) << "apply " << i;
    }
    EXPECT_EQ(*terraform.state().attribute("size"), c.size_at_end);
  }
}

}  // namespace
}  // namespace legacy::testing
