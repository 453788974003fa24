// Apply, read, import and data-source reads: where each response starts,
// what the framework adds, and the provider data each object receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugin/framework/testing/server_test_support.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One computed and one required attribute are enough here: id can be unknown in a plan, while name
// tells prior and planned values apart.
Schema SmallSchema() {
  Schema s;
  s.attributes = {Attribute::String("id").Computed(), Attribute::String("name").Required()};
  return s;
}

// The hooks are shared with the provider made from them, so a test sets callbacks and reads
// counters through the same object. Obj and Type both use hooks->schema, which keeps test values
// in line with the type the server decodes against.
struct Fixture {
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Fixture() { hooks->schema = SmallSchema(); }
  // Attributes that are not named in the map come out null, which several expectations below rely
  // on.
  tf::Value Obj(std::map<std::string, tf::Value> m) const { return Object(hooks->schema, std::move(m)); }
  tf::Type Type() const { return hooks->schema.ObjectType(); }
};

// Runs twice, because an import hook makes the resource importable and only then may the error
// suggest importing. No create hook is set, so the response keeps its null starting state.
TEST(ApplyResourceChange, CreateThatSetsNoStateIsAnError) {
  for (bool importable : {false, true}) {
    Fixture f;
    if (importable) f.hooks->import = [](const ImportStateRequest&, ImportStateResponse&) {};
    Server server(MakeProvider(f.hooks), {});
    tf::Value plan = f.Obj({{"name", Str("a")}});
    auto r = server.ApplyResourceChange({"p_r", std::nullopt, Wire(plan), Wire(plan), ""});
    // An assertion that stops the test, since the next line indexes the first diagnostic.
    ASSERT_THAT(Summaries(r.diagnostics), ElementsAre("Missing Resource State After Create"));
    EXPECT_EQ(r.diagnostics[0].detail.find("Import the resource") != std::string::npos, importable);
    EXPECT_TRUE(FromWire(r.new_state, f.Type()).is_null());
  }
}

// A create that may have made its object hands it back with the error
// (Terraform keeps it tainted), with what it put in the private state; what
// the plan left unknown is stored as null.
TEST(ApplyResourceChange, FailedCreateStillReturnsWhatWasSet) {
  Fixture f;
  f.hooks->create = [](const CreateRequest& req, CreateResponse& resp) {
    // Copies the whole plan, including the unknown id, as a resource might do before its request
    // fails.
    resp.state.SetRaw(req.plan.Raw());
    resp.diagnostics.append(resp.private_state.SetKey("sent", R"(["a"])"));
    resp.diagnostics.add_error("Client Error", "half done");
  };
  Server server(MakeProvider(f.hooks), {});
  tf::Value plan = f.Obj({{"id", tf::Value::Unknown(tf::Type::String())}, {"name", Str("a")}});
  auto r = server.ApplyResourceChange({"p_r", std::nullopt, Wire(plan), Wire(plan), ""});
  EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Client Error"));
  // The expected object names only name, so its id is null. The match shows that the unknown id
  // was replaced while "a" was kept.
  EXPECT_EQ(FromWire(r.new_state, f.Type()), f.Obj({{"name", Str("a")}}));
  EXPECT_THAT(r.private_state, HasSubstr(R"("sent")"));
}

// Without an update hook nothing writes to the response. The result has name "a" from the prior
// state; had the response started from the plan, it would be "b".
TEST(ApplyResourceChange, UpdateStartsFromThePriorStateNotThePlan) {
  Fixture f;
  Server server(MakeProvider(f.hooks), {});
  tf::Value prior = f.Obj({{"id", Str("1")}, {"name", Str("a")}});
  tf::Value plan = f.Obj({{"id", Str("1")}, {"name", Str("b")}});
  auto r = server.ApplyResourceChange({"p_r", Wire(prior), Wire(plan), Wire(plan), ""});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_EQ(FromWire(r.new_state, f.Type()), prior);
}

TEST(ApplyResourceChange, DeleteRemovesTheObjectUnlessTheResourceFailed) {
  for (bool fail : {false, true}) {
    Fixture f;
    // The hook never touches the state in either pass, so the difference in the result comes from
    // the framework alone: null after success, the prior object after an error.
    f.hooks->del = [fail](const DeleteRequest&, DeleteResponse& resp) {
      if (fail) resp.diagnostics.add_error("Client Error", "still there");
    };
    Server server(MakeProvider(f.hooks), {});
    tf::Value prior = f.Obj({{"id", Str("1")}, {"name", Str("a")}});
    auto r = server.ApplyResourceChange({"p_r", Wire(prior), std::nullopt, std::nullopt, R"({"k":"InYi"})"});
    EXPECT_EQ(FromWire(r.new_state, f.Type()), fail ? prior : tf::Value::Null(f.Type()));
    EXPECT_EQ(r.diagnostics.has_error(), fail);
  }
}

// What each operation sends back when the resource added a warning or an
// error: a warning never stops a state from being written, an error leaves
// the state as the resource left it.
enum class Op { kCreate, kUpdate, kRead, kDelete };
// Which value the response must carry. The three are pairwise different, since prior has name "a"
// and plan has name "b", so a wrong starting state cannot pass by accident.
enum class Outcome { kPrior, kPlan, kNull };

// One row of the table below. The name also becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct StateWriteCase {
  std::string name;
  Op op;
  tf::Severity severity;
  bool writes;  // the resource sets the plan (Read: removes the object)
  Outcome state;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the raw bytes of the struct.
void PrintTo(const StateWriteCase& c, std::ostream* os) { *os << c.name; }

class StateWrites : public ::testing::TestWithParam<StateWriteCase> {};

// Installs hooks for all four operations, though a case runs only one, then compares the state
// sent back with the expected one. The hooks refer to locals of this body, so the server must not
// be used beyond it.
TEST_P(StateWrites, FollowTheDiagnosticsSeverity) {
  const StateWriteCase& c = GetParam();
  Fixture f;
  auto report = [c](tf::Diagnostics& diags) {
    if (c.severity == tf::Severity::kError) {
      diags.add_error("Client Error", "refused");
    } else {
      diags.add_warning("Client Warning", "EmptyModlist");
    }
  };
  f.hooks->create = [&](const CreateRequest& req, CreateResponse& resp) {
    if (c.writes) resp.state.SetRaw(req.plan.Raw());
    report(resp.diagnostics);
  };
  f.hooks->update = [&](const UpdateRequest& req, UpdateResponse& resp) {
    if (c.writes) resp.state.SetRaw(req.plan.Raw());
    report(resp.diagnostics);
  };
  f.hooks->read = [&](const ReadRequest&, ReadResponse& resp) {
    // For Read, writing means removing the object, because a ReadRequest has no plan to copy.
    if (c.writes) resp.state.RemoveResource();
    report(resp.diagnostics);
  };
  // Ignores writes: a successful delete yields null and a failed one the prior state without any
  // help from the hook.
  f.hooks->del = [&](const DeleteRequest&, DeleteResponse& resp) { report(resp.diagnostics); };
  Server server(MakeProvider(f.hooks), {});
  tf::Value prior = f.Obj({{"id", Str("1")}, {"name", Str("a")}});
  tf::Value plan = f.Obj({{"id", Str("1")}, {"name", Str("b")}});

  // Apply and read return different result types, so the two parts compared below are pulled out
  // into common variables.
  OptionalValue sent;
  tf::Diagnostics diags;
  switch (c.op) {
    case Op::kCreate: {
      // The absent prior state is what makes this call a create.
      auto r = server.ApplyResourceChange({"p_r", std::nullopt, Wire(plan), Wire(plan), ""});
      sent = r.new_state, diags = r.diagnostics;
      break;
    }
    case Op::kUpdate: {
      auto r = server.ApplyResourceChange({"p_r", Wire(prior), Wire(plan), Wire(plan), ""});
      sent = r.new_state, diags = r.diagnostics;
      break;
    }
    case Op::kRead: {
      auto r = server.ReadResource({"p_r", Wire(prior), ""});
      sent = r.new_state, diags = r.diagnostics;
      break;
    }
    case Op::kDelete: {
      // The absent planned state is what makes this call a delete.
      auto r = server.ApplyResourceChange({"p_r", Wire(prior), std::nullopt, std::nullopt, ""});
      sent = r.new_state, diags = r.diagnostics;
      break;
    }
  }
  // Only the resource's own diagnostic: the framework adds none of its own.
  EXPECT_THAT(Summaries(diags),
              ElementsAre(c.severity == tf::Severity::kError ? "Client Error" : "Client Warning"));
  const tf::Value want = c.state == Outcome::kPrior ? prior
                         : c.state == Outcome::kPlan ? plan
                                                     : tf::Value::Null(f.Type());
  EXPECT_EQ(FromWire(sent, f.Type()), want);
}

// Two rows traced. CreateErrorBeforeAnyState: the response starts null, nothing is written, the
// error is the resource's own, so null is sent without a missing-state error on top.
// ReadErrorAndRemoval: the state starts as prior, the hook removes it and then reports an error,
// and the removal still stands, so null is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateWrites,
    ::testing::Values(
        StateWriteCase{"CreateWarning", Op::kCreate, tf::Severity::kWarning, true, Outcome::kPlan},
        StateWriteCase{"CreateErrorBeforeAnyState", Op::kCreate, tf::Severity::kError, false, Outcome::kNull},
        StateWriteCase{"UpdateWarning", Op::kUpdate, tf::Severity::kWarning, true, Outcome::kPlan},
        StateWriteCase{"UpdateErrorBeforeAnyState", Op::kUpdate, tf::Severity::kError, false, Outcome::kPrior},
        StateWriteCase{"ReadWarning", Op::kRead, tf::Severity::kWarning, false, Outcome::kPrior},
        StateWriteCase{"ReadWarningAndRemoval", Op::kRead, tf::Severity::kWarning, true, Outcome::kNull},
        StateWriteCase{"ReadErrorAndRemoval", Op::kRead, tf::Severity::kError, true, Outcome::kNull},
        StateWriteCase{"DeleteWarning", Op::kDelete, tf::Severity::kWarning, false, Outcome::kNull}),
    [](const ::testing::TestParamInfo<StateWriteCase>& info) { return info.param.name; });

// Each call builds and configures its own object, so seen gains one entry per call, in call order.
// The hook serves resources and data sources alike, which shows that each gets its own half of the
// provider data.
TEST(ApplyResourceChange, ObjectsAreConfiguredWithTheProviderDataFirst) {
  Fixture f;
  std::vector<std::string> seen;
  f.hooks->configure = [&](const ConfigureRequest& req, ConfigureResponse& resp) {
    // The pointer form of any_cast gives null for an empty or differently typed value, where the
    // reference form would throw.
    const auto* s = std::any_cast<std::string>(&req.provider_data);
    seen.push_back(s != nullptr ? *s : "<none>");
    if (s == nullptr) resp.diagnostics.add_error("Unconfigured", "no data");
  };
  Server server(MakeProvider(f.hooks), {});
  tf::Value plan = f.Obj({{"name", Str("a")}});
  // Runs before ConfigureProvider, so the provider data is still empty and the hook refuses.
  auto r = server.ApplyResourceChange({"p_r", std::nullopt, Wire(plan), Wire(plan), ""});
  EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Unconfigured"));
  // The refusal ends the call before any state is encoded, so the field is absent. That is not the
  // same as an encoded null, which would say the object is gone.
  EXPECT_FALSE(r.new_state);

  EXPECT_THAT(Summaries(server.ConfigureProvider("1.9.0", Wire(tf::Value::ObjectVal({})))), IsEmpty());
  // The result is dropped on purpose: with no create hook this call reports a missing state, and
  // only the data seen in Configure matters here.
  server.ApplyResourceChange({"p_r", std::nullopt, Wire(plan), Wire(plan), ""});
  server.ReadDataSource("p_d", Wire(plan));
  EXPECT_THAT(seen, ElementsAre("<none>", "resource data", "data source data"));
}

TEST(ReadResource, RemoveResourceSendsANullState) {
  Fixture f;
  f.hooks->read = [](const ReadRequest&, ReadResponse& resp) { resp.state.RemoveResource(); };
  Server server(MakeProvider(f.hooks), {});
  const std::string kept = R"({"k":"InYi"})";  // "v" under "k"
  auto r = server.ReadResource({"p_r", Wire(f.Obj({{"id", Str("1")}, {"name", Str("a")}})), kept});
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_TRUE(FromWire(r.new_state, f.Type()).is_null());
  // Private state without an import mark comes through a read unchanged, even when the object
  // itself is removed.
  EXPECT_EQ(r.private_state, kept);

  // A state that is absent from the request is refused, unlike one that Read sets to null.
  auto missing = server.ReadResource({"p_r", std::nullopt, ""});
  EXPECT_THAT(Summaries(missing.diagnostics), ElementsAre("Unexpected Read Request"));
}

// The expected object names only id, so name stays null even though the schema requires it. Import
// may return such a partial object.
TEST(ImportResourceState, PassthroughSetsOnlyTheIdentifier) {
  Fixture f;
  f.hooks->import = [](const ImportStateRequest& req, ImportStateResponse& resp) {
    ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  };
  Server server(MakeProvider(f.hooks), {});
  auto r = server.ImportResourceState("p_r", "a/b");
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  // Stops the test if nothing was imported, because the lines below index the first element.
  ASSERT_EQ(r.imported.size(), 1u);
  EXPECT_EQ(r.imported[0].type_name, "p_r");
  EXPECT_EQ(FromWire(r.imported[0].state, f.Type()), f.Obj({{"id", Str("a/b")}}));
}

// Goes through the refusals in the order the code can reach them late or early: no import support,
// a type name that is not registered, and an import that succeeds without setting a state.
TEST(ImportResourceState, Refusals) {
  Fixture plain;
  Server not_importable(MakeProvider(plain.hooks), {});
  EXPECT_THAT(Summaries(not_importable.ImportResourceState("p_r", "x").diagnostics),
              ElementsAre("Resource Import Not Implemented"));
  EXPECT_THAT(Summaries(not_importable.ImportResourceState("p_nope", "x").diagnostics),
              ElementsAre("Resource Type Not Found"));

  // The hook exists, so the resource counts as importable, but it does nothing. The id "x" is not
  // empty, so the null state is an error and nothing is imported.
  Fixture silent;
  silent.hooks->import = [](const ImportStateRequest&, ImportStateResponse&) {};
  Server server(MakeProvider(silent.hooks), {});
  auto r = server.ImportResourceState("p_r", "x");
  EXPECT_THAT(Summaries(r.diagnostics), ElementsAre("Missing Resource Import State"));
  EXPECT_TRUE(r.imported.empty());
}

// With no read hook the response goes out as it started: name "a" from the configuration and id
// null.
TEST(ReadDataSource, StateStartsAsTheConfiguration) {
  Fixture f;
  Server server(MakeProvider(f.hooks), {});
  tf::Value config = f.Obj({{"name", Str("a")}});
  auto r = server.ReadDataSource("p_d", Wire(config));
  EXPECT_THAT(Summaries(r.diagnostics), IsEmpty());
  EXPECT_EQ(FromWire(r.state, f.Type()), config);
}

// The first calls may arrive together: the provider is still asked for its
// types once, and every call sees them.
TEST(Server, ConcurrentFirstCalls) {
  Fixture f;
  f.hooks->read = [](const ReadRequest&, ReadResponse& resp) { resp.state.RemoveResource(); };
  Server server(MakeProvider(f.hooks), {});
  OptionalValue state = Wire(f.Obj({{"id", Str("1")}, {"name", Str("a")}}));
  // Atomic because all the threads add to it. The expectations themselves run on the main thread
  // after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 50; ++j) {
        // Half of the threads also replace the provider data, 200 times in all, while every thread
        // reads it to configure its objects, 400 times in all. This exercises the lock as well as
        // the one-time registry.
        if (i % 2 == 0) server.ConfigureProvider("1.9.0", Wire(tf::Value::ObjectVal({})));
        if (server.ReadResource({"p_r", state, ""}).diagnostics.has_error()) failures++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // The provider was asked for its resource list once, although eight threads may have raced to be
  // the first caller.
  EXPECT_EQ(f.hooks->resource_lists, 1);
}

TEST(Server, ValuesThatDoNotDecodeAreDiagnostics) {
  Fixture f;
  Server server(MakeProvider(f.hooks), {});
  // The msgpack half is not empty, so the value is not taken for an absent one. It does not decode
  // to the resource's object type, and the call ends with that single diagnostic before Read runs.
  auto r = server.ReadResource({"p_r", DynamicValue{"\x01", ""}, ""});
  ASSERT_THAT(Summaries(r.diagnostics), ElementsAre("Unable to Convert State"));
  EXPECT_THAT(r.diagnostics[0].detail, HasSubstr("Unable to unmarshal DynamicValue: "));
}

}  // namespace
}  // namespace fw::testing
