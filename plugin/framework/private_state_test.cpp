// Private state: its encoding, the keys a resource may set, and the import
// mark from the import through the first apply run after it.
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

struct MarkFixture {
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  std::shared_ptr<bool> fail_update = std::make_shared<bool>(true);

  MarkFixture() {
    hooks->schema.attributes = {Attribute::String("id").Required(), Attribute::String("note").Optional()};
    hooks->import = [](const ImportStateRequest& req, ImportStateResponse& resp) {
      ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
    };
    hooks->read = [seen = seen](const ReadRequest& req, ReadResponse& resp) {
      seen->read = IsImported(req.private_state);
      (void)resp.private_state.SetKey("found", R"("x")");
    };
    hooks->modify_plan = [seen = seen](const ModifyPlanRequest& req, ModifyPlanResponse& resp) {
      seen->plan = IsImported(req.private_state);
      seen->planned_key = req.private_state.GetKey("found");
    };
    hooks->update = [seen = seen, fail = fail_update](const UpdateRequest& req, UpdateResponse& resp) {
      seen->update = IsImported(req.private_state);
      if (*fail) resp.diagnostics.add_error("Client Error", "refused");
      else resp.state.SetRaw(req.plan.Raw());
    };
  }
};

bool Marked(const std::string& private_state) {
  tf::Diagnostics diags;
  return IsImported(PrivateState::Decode(private_state, diags));
}

// The import walk: ImportResourceState, then the read that fills the state.
ReadResourceResult ImportAndRead(Server& server) {
  auto imported = server.ImportResourceState("p_r", "a");
  EXPECT_EQ(imported.imported.size(), 1u);
  if (imported.imported.empty()) return {};
  return server.ReadResource({"p_r", imported.imported[0].state, imported.imported[0].private_state});
}

TEST(PrivateState, TheImportMarkLastsTheFirstApplyRunAfterTheImport) {
  MarkFixture f;
  Server server(MakeProvider(f.hooks), {});
  auto walk = ImportAndRead(server);
  EXPECT_TRUE(f.seen->read);
  tf::Diagnostics diags;
  EXPECT_FALSE(PrivateState::Decode(walk.private_state, diags).HasFrameworkKey(".import_before_read"));
  EXPECT_TRUE(Marked(walk.private_state));

  // A plan-only run's refresh is not kept: the next run starts from the
  // import walk's private state again.
  for (int run = 0; run < 2; ++run) {
    auto refreshed = server.ReadResource({"p_r", walk.new_state, walk.private_state});
    EXPECT_TRUE(f.seen->read) << "run " << run;
    EXPECT_TRUE(Marked(refreshed.private_state));
    auto plan = server.PlanResourceChange(
        {"p_r", refreshed.new_state, refreshed.new_state, refreshed.new_state, refreshed.private_state});
    EXPECT_TRUE(f.seen->plan);
    EXPECT_EQ(f.seen->planned_key, std::optional<std::string>(R"("x")"));
    if (run == 0) continue;
    // The first apply run planned nothing: its refresh is what Terraform
    // keeps, and the run after it no longer sees the mark, in its read or
    // its plan.
    auto later = server.ReadResource({"p_r", refreshed.new_state, refreshed.private_state});
    EXPECT_FALSE(f.seen->read);
    EXPECT_FALSE(Marked(later.private_state));
    server.PlanResourceChange({"p_r", later.new_state, later.new_state, later.new_state, later.private_state});
    EXPECT_FALSE(f.seen->plan);
    EXPECT_EQ(PrivateState::Decode(later.private_state, diags).GetKey("found"), std::optional<std::string>(R"("x")"));
  }
  EXPECT_THAT(Summaries(diags), IsEmpty());
}

TEST(PrivateState, AnApplyThatSucceedsEndsTheImportMark) {
  MarkFixture f;
  Server server(MakeProvider(f.hooks), {});
  const tf::Type type = f.hooks->schema.ObjectType();
  auto walk = ImportAndRead(server);
  auto refreshed = server.ReadResource({"p_r", walk.new_state, walk.private_state});
  tf::Value prior = FromWire(refreshed.new_state, type);
  tf::Value planned = Object(f.hooks->schema, {{"id", Str("a")}, {"note", Str("n")}});
  auto plan = server.PlanResourceChange({"p_r", refreshed.new_state, Wire(planned), Wire(planned), refreshed.private_state});
  EXPECT_TRUE(f.seen->plan);

  // A failed update keeps what the run's plan carried; the next run's
  // refresh ends the mark.
  auto failed = server.ApplyResourceChange({"p_r", Wire(prior), Wire(planned), Wire(planned), plan.planned_private});
  EXPECT_TRUE(f.seen->update);
  EXPECT_TRUE(Marked(failed.private_state));
  EXPECT_FALSE(Marked(server.ReadResource({"p_r", refreshed.new_state, failed.private_state}).private_state));

  *f.fail_update = false;
  auto applied = server.ApplyResourceChange({"p_r", Wire(prior), Wire(planned), Wire(planned), plan.planned_private});
  EXPECT_THAT(Summaries(applied.diagnostics), IsEmpty());
  tf::Diagnostics diags;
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
