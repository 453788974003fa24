// Private state: its encoding, the keys a resource may set, and the import
// mark from the import to the first apply that succeeds.
#include "plugin/framework/private_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PrivateState, KeysAndEncoding) {
  PrivateState p;
  EXPECT_EQ(p.Encode(), "");
  EXPECT_THAT(Summaries(p.SetKey("held", R"(["^a","b\\d"])")), IsEmpty());
  EXPECT_THAT(Summaries(p.SetKey(".mine", "true")), ElementsAre("Restricted Resource Private State Namespace"));
  EXPECT_THAT(Summaries(p.SetKey("bad", "not json")), ElementsAre("JSON Invalid"));
  EXPECT_EQ(p.Encode(), R"({"held":"WyJeYSIsImJcXGQiXQ=="})");  // values as base64 of JSON

  tf::Diagnostics diags;
  PrivateState back = PrivateState::Decode(p.Encode(), diags);
  EXPECT_THAT(Summaries(diags), IsEmpty());
  EXPECT_EQ(back.GetKey("held"), std::optional<std::string>(R"(["^a","b\\d"])"));
  EXPECT_EQ(back.GetKey("other"), std::nullopt);
  EXPECT_THAT(Summaries(back.SetKey("held", "")), IsEmpty());  // an empty value removes the key
  EXPECT_EQ(back.Encode(), "");

  PrivateState::Decode("{not json", diags);
  EXPECT_THAT(Summaries(diags), ElementsAre("Error Decoding Private State"));
  // Another toolkit's private state holds nothing of ours.
  tf::Diagnostics other;
  EXPECT_EQ(PrivateState::Decode(R"({"_new_extra_shim":{}})", other).Encode(), "");
  EXPECT_THAT(Summaries(other), IsEmpty());
}

// What each call saw of the mark and of a key the read set.
struct Seen {
  bool read = false, plan = false, update = false;
  std::optional<std::string> planned_key;
};

TEST(PrivateState, TheImportMarkLastsUntilTheFirstApplyThatSucceeds) {
  auto hooks = std::make_shared<Hooks>();
  hooks->schema.attributes = {Attribute::String("id").Required(), Attribute::String("note").Optional()};
  auto seen = std::make_shared<Seen>();
  auto fail_update = std::make_shared<bool>(true);
  hooks->import = [](const ImportStateRequest& req, ImportStateResponse& resp) {
    ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  };
  hooks->read = [seen](const ReadRequest& req, ReadResponse& resp) {
    seen->read = IsImported(req.private_state);
    (void)resp.private_state.SetKey("found", R"("x")");
  };
  hooks->modify_plan = [seen](const ModifyPlanRequest& req, ModifyPlanResponse& resp) {
    seen->plan = IsImported(req.private_state);
    seen->planned_key = req.private_state.GetKey("found");
  };
  hooks->update = [seen, fail_update](const UpdateRequest& req, UpdateResponse& resp) {
    seen->update = IsImported(req.private_state);
    if (*fail_update) resp.diagnostics.add_error("Client Error", "refused");
    else resp.state.SetRaw(req.plan.Raw());
  };
  Server server(MakeProvider(hooks), {});
  const tf::Type type = hooks->schema.ObjectType();

  auto imported = server.ImportResourceState("p_r", "a");
  ASSERT_EQ(imported.imported.size(), 1u);
  auto read = server.ReadResource({"p_r", imported.imported[0].state, imported.imported[0].private_state});
  EXPECT_TRUE(seen->read);
  tf::Diagnostics diags;
  PrivateState after_read = PrivateState::Decode(read.private_state, diags);
  EXPECT_FALSE(after_read.HasFrameworkKey(".import_before_read"));
  EXPECT_TRUE(IsImported(after_read));

  tf::Value prior = FromWire(read.new_state, type);
  tf::Value planned = Object(hooks->schema, {{"id", Str("a")}, {"note", Str("n")}});
  auto plan = server.PlanResourceChange({"p_r", read.new_state, Wire(planned), Wire(planned), read.private_state});
  EXPECT_TRUE(seen->plan);
  EXPECT_EQ(seen->planned_key, std::optional<std::string>(R"("x")"));

  // A failed update keeps the mark for the retry; one that succeeds ends it.
  auto failed = server.ApplyResourceChange({"p_r", Wire(prior), Wire(planned), Wire(planned), plan.planned_private});
  EXPECT_TRUE(seen->update);
  EXPECT_TRUE(IsImported(PrivateState::Decode(failed.private_state, diags)));
  *fail_update = false;
  auto applied = server.ApplyResourceChange({"p_r", Wire(prior), Wire(planned), Wire(planned), failed.private_state});
  EXPECT_THAT(Summaries(applied.diagnostics), IsEmpty());
  PrivateState after_apply = PrivateState::Decode(applied.private_state, diags);
  EXPECT_FALSE(IsImported(after_apply));
  EXPECT_EQ(after_apply.GetKey("found"), std::optional<std::string>(R"("x")"));

  // A delete that succeeds leaves nothing behind.
  auto deleted = server.ApplyResourceChange({"p_r", Wire(planned), std::nullopt, std::nullopt, applied.private_state});
  EXPECT_EQ(deleted.private_state, "");
  EXPECT_THAT(Summaries(diags), IsEmpty());
}

}  // namespace
}  // namespace fw::testing
