// Through the real Terraform CLI: whichever way Terraform took a resource
// of either program to the run that configures or changes its secret (an
// import and what operators do after one, or a create as the control),
// the server holds that secret after the run. Entries that hold a
// password, not keys, take a new one, so that run must succeed; an
// enrolled host takes none in place, so that run must fail and send it
// nothing, while its replacement takes one and its destroy goes through.
// A secret taken out of the configuration is no longer managed: the plan
// shows it going, and no request carries it. Asserted on the simulator's
// log, logins and shows, never on Terraform's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "freeipa/error_codes.h"
#include "testing/cli/folder_run.h"
#include "testing/cli/secret_flows.h"
#include "testing/cli/server_secrets.h"

namespace cli {

namespace {

// Folders run at once: a Terraform run mostly waits on the provider and
// the simulator.
constexpr size_t kParallelFolders = 7;

struct Row {
  size_t flow = 0;
  SecretType type;
};

void PrintTo(const Row& row, std::ostream* os) { *os << SecretFlows()[row.flow].name << " " << row.type.Row(); }

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto flows = SecretFlows();
  for (size_t f = 0; f < flows.size(); ++f) {
    for (const Program* p : {&Brackenfold(), &Quillmoss()}) {
      for (const auto& folder : FolderTypes(flows[f], *p)) {
        for (const auto& t : folder) rows.push_back({f, t});
      }
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  const Flow flow = SecretFlows()[info.param.flow];
  return flow.id + "_" + flow.name + "__" + info.param.type.Row();
}

// The folder of `type` in `flow`: one per program, or per host type.
std::string FolderKey(const Flow& flow, const SecretType& type) {
  return type.program->tag + "-" + flow.id + (flow.enrolled ? "-" + type.local : "");
}

class CliSecretsTable : public ::testing::TestWithParam<Row> {
 protected:
  // Every folder's flow runs once, before the first row is looked at.
  static void SetUpTestSuite() {
    const std::string terraform = FindTerraform();
    no_terraform_ = terraform.empty();
    if (no_terraform_) return;
    std::string why;
    sim_ = e2e::Sim::Start(&why);
    if (!sim_) {
      ADD_FAILURE() << why;
      return;
    }
    scratch_ = std::make_unique<testkit::ScratchDir>("cli-secrets");
    cli_ = std::make_unique<TerraformCli>(terraform, *scratch_, *sim_);
    const auto flows = SecretFlows();
    std::vector<std::pair<FolderRun*, const Flow*>> work;
    for (const Program* program : {&Brackenfold(), &Quillmoss()}) {
      SeedTakenOrder(*sim_, *program);
      for (const auto& flow : flows) {
        for (const auto& types : FolderTypes(flow, *program)) {
          const std::string key = FolderKey(flow, types.front());
          std::filesystem::create_directories(scratch_->Path(key));
          auto run = std::make_unique<FolderRun>(*cli_, *program, flow.id, scratch_->Path(key), types);
          if (flow.seeded) run->Seed(*sim_, flow.enrolled);
          work.emplace_back(run.get(), &flow);
          runs_[key] = std::move(run);
        }
      }
    }
    const auto start = std::chrono::steady_clock::now();
    std::atomic<size_t> next = 0;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < std::min(kParallelFolders, work.size()); ++i) {
      workers.emplace_back([&] {
        for (size_t w = next++; w < work.size(); w = next++) work[w].second->steps(*work[w].first);
      });
    }
    for (auto& t : workers) t.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "[ cli      ] " << work.size() << " folders through " << cli_->Version(scratch_->root()) << " in "
              << took.count() << " s\n";
  }

  static void TearDownTestSuite() {
    runs_.clear();
    cli_.reset();
    scratch_.reset();
    sim_.reset();
  }

  void SetUp() override {
    if (no_terraform_) GTEST_SKIP() << "no terraform on PATH: the table drives the Terraform CLI";
    ASSERT_NE(sim_, nullptr);
  }

  const FolderRun& Run() const { return *runs_.at(FolderKey(SecretFlows()[GetParam().flow], GetParam().type)); }

  static inline bool no_terraform_ = false;
  static inline std::unique_ptr<e2e::Sim> sim_;
  static inline std::unique_ptr<testkit::ScratchDir> scratch_;
  static inline std::unique_ptr<TerraformCli> cli_;
  static inline std::map<std::string, std::unique_ptr<FolderRun>> runs_;
};

// Whether the entry holds a password (a user's, a host's one-time one).
bool HoldsPassword(const e2e::Sim& sim, const std::string& family, const std::string& object) {
  if (family == "user") {
    freeipa::UserShowArgs args;
    freeipa::UserShowOptionalArgs opt{.UID = object, .All = true};
    auto shown = sim.Admin()->UserShow(&args, &opt);
    return shown.ok() && shown->Result.HasPassword.value_or(false);
  }
  freeipa::HostShowArgs args{.Fqdn = object};
  auto shown = sim.Admin()->HostShow(&args);
  return shown.ok() && shown->Result.HasPassword.value_or(false);
}

TEST_P(CliSecretsTable, ConfiguredSecretIsHeldOrRefused) {
  const FolderRun& run = Run();
  const SecretType& type = GetParam().type;
  ASSERT_TRUE(run.failure().empty()) << run.failure() << "\n" << run.Transcript();

  const std::string object = run.Object(type);
  const auto writes = SecretWrites(*sim_, type.family, object);
  const auto since = run.configured_since_us();
  const std::string context = "\nrequests naming " + object + ":\n" + RequestsNaming(*sim_, type.family, object) +
                              run.Transcript();
  const Outcome outcome = SecretFlows()[GetParam().flow].outcome;
  if (outcome == Outcome::kDestroyed) {
    freeipa::HostShowArgs args{.Fqdn = object};
    EXPECT_TRUE(freeipa::IsNotFound(sim_->Admin()->HostShow(&args).status())) << object << " is still held" << context;
  } else if (outcome == Outcome::kUnmanaged) {
    // Taken out of the configuration, the secret stays as the create set
    // it: nothing was sent for it since.
    const auto sent = SecretKeysSent(*sim_, type.family, object);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [&](int64_t us) { return us >= run.taken_out_since_us(); }))
        << "a request carried " << type.attribute << " after it was taken out of the configuration" << context;
    EXPECT_TRUE(HoldsPassword(*sim_, type.family, object)) << object << " lost its password" << context;
  } else if (outcome == Outcome::kRefused) {
    // The run failed (the flow asks it to); FreeIPA's refusal aside,
    // nothing reached the host.
    freeipa::HostShowArgs args{.Fqdn = object};
    auto shown = sim_->Admin()->HostShow(&args);
    ASSERT_TRUE(shown.ok()) << shown.status().ToString();
    EXPECT_FALSE(shown->Result.HasPassword.value_or(true)) << object << " holds a password" << context;
    EXPECT_TRUE(std::none_of(writes.begin(), writes.end(), [&](const SecretWrite& w) { return w.started_us >= since; }))
        << "a password reached the enrolled host " << object << context;
  } else if (type.random) {
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(),
                            [&](const SecretWrite& w) { return w.random && w.started_us >= since; }))
        << "no password was generated for " << object << " once " << type.attribute << " was turned on" << context;
  } else if (type.family == "user") {
    EXPECT_TRUE(LoginAccepts(*sim_, object, run.Password(type)))
        << object << " does not hold the configured password" << context;
  } else {
    // A host's one-time password is the one its last write set.
    EXPECT_TRUE(!writes.empty() && writes.back().password == run.Password(type) && writes.back().started_us >= since)
        << object << " does not hold the configured one-time password" << context;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CliSecretsTable, ::testing::ValuesIn(Rows()), RowName);

}  // namespace

}  // namespace cli
