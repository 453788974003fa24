// One table over both programs: a reply lost after FreeIPA ran the create,
// then the update, of every resource type.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "testing/properties/lost_reply.h"
#include "testing/properties/programs.h"

namespace properties {
namespace lost_reply_test {

std::vector<LostReplyRow> AllRows() {
  std::vector<LostReplyRow> rows = BrackenfoldLostReplyRows();
  for (auto& row : QuillmossLostReplyRows()) rows.push_back(std::move(row));
  return rows;
}

class LostReplyTest : public ::testing::TestWithParam<LostReplyRow> {
 protected:
  void SetUp() override {
    std::string why;
    sim_ = e2e::Sim::Start(&why);
    ASSERT_NE(sim_, nullptr) << why;
    ws_ = std::make_unique<e2e::Workspace>(*sim_, GetParam().plugin);
  }

  e2e::HostRun Run(const std::vector<std::string>& args) const { return ws_->Run(args); }

  // Makes the row's calls as an administrator, before any apply.
  void Seed(const LostReplyRow& row) const {
    for (const auto& call : row.seed) {
      std::string error;
      CallIpa(*sim_, call, &error);
      ASSERT_EQ(error, "") << "seeding " << call.method << " " << call.args;
    }
  }

  // Applies `config` with the reply to `method` lost: the apply fails once
  // FreeIPA ran the command, saying, in one wording for every type, that
  // the server may have acted on it.
  void LoseTheReply(const std::string& config, const std::string& method) const {
    ws_->WriteConfig(config);
    sim_->Fault(R"({"kind": "reset", "method": ")" + method + R"("})");
    e2e::HostRun lost = Run({"apply"});
    EXPECT_EQ(lost.code, 1) << lost.Text();
    EXPECT_THAT(lost.Text(), ::testing::HasSubstr("connection lost after the request was sent (not sent again, as "
                                                  "the server may have acted on it)"))
        << method;
    ASSERT_FALSE(sim_->Requests(method).empty()) << method << " was never sent";
  }

  // The next apply, of `config`, converges: it succeeds and a plan is empty.
  // After a lost update FreeIPA holds the change already, so sending it
  // again may rightly change nothing.
  void Converge(const std::string& config, const std::string& lost_update = "") const {
    ws_->WriteConfig(config);
    e2e::HostRun again = lost_update.empty() ? Run({"apply"}) : ws_->ApplyAfterLostUpdate(lost_update);
    ASSERT_EQ(again.code, 0) << "the apply after the lost reply: " << again.Text();
    e2e::HostRun plan = Run({"plan", "-detailed-exitcode"});
    EXPECT_EQ(plan.code, 0) << "the plan after it: " << plan.Text();
  }

  void ExpectOnServer(const std::vector<IpaProbe>& probes, bool held, const std::string& when) const {
    for (const auto& probe : probes) {
      EXPECT_EQ(Holds(*sim_, probe), held) << probe.show.method << " " << probe.show.args << " "
                                           << probe.attribute << "=" << probe.value << " " << when;
    }
  }
  // What the server holds once `config` (or else `changed`) converged.
  void ExpectApplied(bool config, const std::string& when) const {
    const LostReplyRow& row = GetParam();
    ExpectOnServer(row.added, true, when);
    ExpectOnServer(row.by_config, config, when);
    ExpectOnServer(row.by_changed, !config, when);
    ExpectOnServer(row.admins, true, when);
  }

  std::unique_ptr<e2e::Sim> sim_;
  std::unique_ptr<e2e::Workspace> ws_;
};

TEST_P(LostReplyTest, ConvergesAndTheDestroyTakesOffOnlyWhatTheResourceAdded) {
  const LostReplyRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Seed(row));
  const bool changes = !row.changed.empty();
  ASSERT_NO_FATAL_FAILURE(LoseTheReply(row.config, row.create_method)) << "create";
  ASSERT_NO_FATAL_FAILURE(Converge(changes ? row.changed : row.config)) << "after the lost create";
  ExpectApplied(!changes, "after the lost create");
  if (!row.update_method.empty()) {
    ASSERT_NO_FATAL_FAILURE(LoseTheReply(row.config, row.update_method)) << "update";
    ASSERT_NO_FATAL_FAILURE(Converge(row.update_adds ? row.changed : row.config, row.update_method))
        << "after the lost update";
    ExpectApplied(!row.update_adds, "after the lost update");
  }
  e2e::HostRun destroyed = Run({"destroy"});
  ASSERT_EQ(destroyed.code, 0) << destroyed.Text();
  for (const auto* probes : {&row.added, &row.by_config, &row.by_changed}) {
    ExpectOnServer(*probes, false, "after the destroy");
  }
  ExpectOnServer(row.admins, true, "after the destroy");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, LostReplyTest, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return info.param.name; });

// The rows whose change is an update of the resource's own object.
std::vector<LostReplyRow> UpdateRows() {
  std::vector<LostReplyRow> rows = AllRows();
  std::erase_if(rows, [](const LostReplyRow& row) { return row.update_method.empty() || row.update_adds; });
  return rows;
}

class RollBackTest : public LostReplyTest {
 protected:
  // Whether the simulator holds a request's reply (a "hold" fault).
  bool Holding() const {
    auto activity = freeipa::Json::Parse(sim_->Get("/_sim/activity"));
    if (!activity.ok() || activity->kind() != freeipa::Json::Kind::kObject) return false;
    const auto& a = activity->as_object();
    auto held = a.find("held");
    return held != a.end() && held->second.kind() == freeipa::Json::Kind::kArray && !held->second.as_array().empty();
  }
};

// An update that FreeIPA ran but whose reply never came (lost, or cut by
// Ctrl-C, after which the read that would settle it fails too), then the
// configuration rolled back: the roll-back's apply puts back what the
// configuration says, and the plan after it is empty. The state after the
// failed apply must not hold the values it had before, which the roll-back
// would find unchanged.
TEST_P(RollBackTest, TheRollBackPutsBackWhatTheConfigurationSays) {
  const LostReplyRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Seed(row));
  ws_->WriteConfig(row.config);
  e2e::HostRun created = Run({"apply"});
  ASSERT_EQ(created.code, 0) << created.Text();
  ExpectApplied(true, "after the create");

  ASSERT_NO_FATAL_FAILURE(LoseTheReply(row.changed, row.update_method));
  ExpectOnServer(row.by_changed, true, "after the lost update");
  ASSERT_NO_FATAL_FAILURE(Converge(row.config)) << "the roll-back after the lost update";
  ExpectApplied(true, "after the roll-back of the lost update");

  ws_->WriteConfig(row.changed);
  sim_->Fault(R"({"kind": "hold", "method": ")" + row.update_method + R"("})");
  e2e::HostRun cut = ws_->RunInterrupted({"apply"}, [&] { return Holding(); });
  EXPECT_NE(cut.code, 0) << cut.Text();
  sim_->Post("/_sim/fault/clear");
  sim_->Post("/_sim/fault/release");
  sim_->WaitUntilAnswered();
  ExpectOnServer(row.by_changed, true, "after the update cut by Ctrl-C");
  ASSERT_NO_FATAL_FAILURE(Converge(row.config)) << "the roll-back after the update cut by Ctrl-C";
  ExpectApplied(true, "after the roll-back of the update cut by Ctrl-C");

  e2e::HostRun destroyed = Run({"destroy"});
  ASSERT_EQ(destroyed.code, 0) << destroyed.Text();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, RollBackTest, ::testing::ValuesIn(UpdateRows()),
                         [](const auto& info) { return info.param.name; });

std::vector<LostReplyRow> AllExistingObjectRows() {
  std::vector<LostReplyRow> rows = BrackenfoldExistingObjectRows();
  for (auto& row : QuillmossExistingObjectRows()) rows.push_back(std::move(row));
  return rows;
}

class ExistingObjectTest : public LostReplyTest {};

TEST_P(ExistingObjectTest, NeverBecomesTheResources) {
  const LostReplyRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Seed(row));
  ExpectOnServer(row.admins, true, "after the seed");
  ws_->WriteConfig(row.config);
  // Armed until the add is sent: its reply is lost whenever that is.
  sim_->Fault(R"({"kind": "reset", "method": ")" + row.create_method + R"("})");
  for (const char* run : {"the apply", "the next apply"}) {
    e2e::HostRun apply = Run({"apply"});
    EXPECT_EQ(apply.code, 1) << run << ": " << apply.Text();
    EXPECT_THAT(apply.Text(), ::testing::HasSubstr("already exists")) << run;
    ExpectOnServer(row.admins, true, std::string("after ") + run);
  }
  e2e::HostRun destroyed = Run({"destroy"});
  ASSERT_EQ(destroyed.code, 0) << destroyed.Text();
  ExpectOnServer(row.admins, true, "after the destroy");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ExistingObjectTest, ::testing::ValuesIn(AllExistingObjectRows()),
                         [](const auto& info) { return info.param.name; });

std::vector<LostReplyRow> AllHeldBeforeRows() {
  std::vector<LostReplyRow> rows = BrackenfoldHeldBeforeRows();
  for (auto& row : QuillmossHeldBeforeRows()) rows.push_back(std::move(row));
  return rows;
}

// The command that takes off what `add` put on its object.
std::string RemovalOf(const std::string& add) {
  if (add == "dnsrecord_add") return "dnsrecord_del";
  std::string out = add;
  const size_t at = out.find("_add_");
  if (at != std::string::npos) out.replace(at, 5, "_remove_");
  return out;
}

class HeldBeforeTest : public LostReplyTest {};

// The lost add's apply fails when the add went out; either way the next
// apply converges without a removal of the administrator's value between.
TEST_P(HeldBeforeTest, NoApplyTakesOffTheAdministratorsValue) {
  const LostReplyRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Seed(row));
  ExpectOnServer(row.admins, true, "after the seed");
  sim_->ClearLog();
  ws_->WriteConfig(row.config);
  sim_->Fault(R"({"kind": "reset", "method": ")" + row.create_method + R"("})");
  Run({"apply"});
  ASSERT_NO_FATAL_FAILURE(Converge(row.config)) << "after the lost create";
  ExpectOnServer(row.admins, true, "after the apply");
  for (const auto& removal : sim_->Requests(RemovalOf(row.create_method))) {
    auto sent = removal.Dump();
    ASSERT_TRUE(sent.ok());
    for (const auto& probe : row.admins) {
      EXPECT_THAT(*sent, ::testing::Not(::testing::HasSubstr(probe.value))) << "the administrator's value removed";
    }
  }
  e2e::HostRun destroyed = Run({"destroy"});
  EXPECT_EQ(destroyed.code, 0) << destroyed.Text();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HeldBeforeTest, ::testing::ValuesIn(AllHeldBeforeRows()),
                         [](const auto& info) { return info.param.name; });

// Ctrl-C while conditions of one rule are created: the add in flight went
// out and runs on the server all the same, the others wait for the rule and
// are never sent. The next apply creates what is missing, and the destroy
// leaves only the administrator's expression.
class InterruptedCreateTest : public ::testing::TestWithParam<std::string> {};

TEST_P(InterruptedCreateTest, ConditionsOfOneRule) {
  std::string why;
  auto sim = e2e::Sim::Start(&why);
  ASSERT_NE(sim, nullptr) << why;
  e2e::Workspace ws(*sim, GetParam() == "brackenfold" ? Brackenfold() : Quillmoss());
  for (const IpaCall& call : {IpaCall{"hostgroup_add", R"(["webservers"])"},
                              IpaCall{"automember_add", R"(["webservers"])", R"({"type": "hostgroup"})"},
                              IpaCall{"automember_add_condition", R"(["webservers"])",
                                      R"({"type": "hostgroup", "key": "fqdn", "automemberinclusiveregex": ["^admin"]})"}}) {
    std::string error;
    CallIpa(*sim, call, &error);
    ASSERT_EQ(error, "");
  }
  sim->ClearLog();
  constexpr int kConditions = 4;
  std::string config;
  for (int i = 0; i < kConditions; ++i) {
    config += "resource \"freeipa_automemberadd_condition\" \"c" + std::to_string(i) +
              "\" {\n  name = \"webservers\"\n  type = \"hostgroup\"\n  key = \"fqdn\"\n  description = \"c\"\n"
              "  inclusiveregex = [\"^c" + std::to_string(i) + "\"]\n}\n";
  }
  ws.WriteConfig(config);
  constexpr int kHoldMs = 2000;
  sim->Fault(R"({"kind": "delay", "delay_ms": )" + std::to_string(kHoldMs) +
             R"(, "count": 4, "method": "automember_add_condition"})");
  e2e::HostRun interrupted =
      ws.RunInterrupted({"apply"}, [&] { return !sim->Requests("automember_add_condition").empty(); });
  EXPECT_EQ(interrupted.code, 1) << interrupted.Text();
  // The add held by the server runs all the same, once its client has left.
  std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs + 500));

  e2e::HostRun again = ws.Run({"apply"});
  ASSERT_EQ(again.code, 0) << again.Text();
  const IpaProbe admins{{"automember_show", R"(["webservers"])", R"({"type": "hostgroup", "all": true})"},
                        "automemberinclusiveregex", "fqdn=^admin"};
  for (int i = 0; i < kConditions; ++i) {
    IpaProbe ours = admins;
    ours.value = "fqdn=^c" + std::to_string(i);
    EXPECT_TRUE(Holds(*sim, ours)) << ours.value;
  }
  e2e::HostRun destroyed = ws.Run({"destroy"});
  ASSERT_EQ(destroyed.code, 0) << destroyed.Text();
  for (int i = 0; i < kConditions; ++i) {
    IpaProbe ours = admins;
    ours.value = "fqdn=^c" + std::to_string(i);
    EXPECT_FALSE(Holds(*sim, ours)) << ours.value << " after the destroy";
  }
  EXPECT_TRUE(Holds(*sim, admins));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, InterruptedCreateTest, ::testing::Values("brackenfold", "quillmoss"),
                         [](const auto& info) { return info.param; });

}  // namespace lost_reply_test
}  // namespace properties
