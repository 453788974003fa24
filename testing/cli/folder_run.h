// One Terraform working folder holding every secret type of one program,
// taken through one flow step by step with the real CLI. Each entry it
// names is its own, so folders run side by side against one simulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cli/secret_types.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {

// What a configuration says of the secrets.
enum class Secret {
  kNone,        // no secret configured
  kFirst,       // passwords at a first value, random passwords off
  kConfigured,  // passwords at the value the row checks, random passwords on
};

// Another resource every secret's resource depends on, whose create the
// simulator refuses (its sudo order is taken) or accepts.
enum class Blocker { kNone, kFailing, kFixed };

struct Config {
  Secret secret = Secret::kNone;
  bool import_blocks = false;  // an `import` block for each resource
  Blocker blocker = Blocker::kNone;
  bool creates = false;  // the blocks create their entries
};

class FolderRun {
 public:
  FolderRun(const TerraformCli& cli, const Program& program, std::string flow, std::string dir,
            std::vector<SecretType> types);

  const Program& program() const { return program_; }
  const std::string& flow() const { return flow_; }
  const std::vector<SecretType>& types() const { return types_; }

  // The FreeIPA entry of `t` in this folder, and the password its row
  // configures (the first value with `first`).
  std::string Object(const SecretType& t) const;
  std::string Password(const SecretType& t, bool first = false) const;
  std::string Address(const SecretType& t) const { return t.type + "." + t.local; }

  // The entries as an administrator made them, each with a password of
  // his, before Terraform knows them; with `enrolled`, each host enrolled
  // since (its password used up, its keys made).
  void Seed(const e2e::Sim& sim, bool enrolled) const;

  // Steps; each returns whether the flow goes on.
  bool Configure(const Config& config);
  // A run that must succeed, or with `fails`, one that must fail.
  bool Terraform(const std::vector<std::string>& args, bool fails = false);
  // A plan that must show changes.
  bool PlanShowsChanges();
  bool ImportEach();
  // Each resource's private state holds the mark the previous release left.
  bool WritePreviousReleaseMarks();

  // When the checked secrets were first configured, and when a
  // configuration without them followed (the log's clock; 0: never).
  int64_t configured_since_us() const { return since_us_; }
  int64_t taken_out_since_us() const { return taken_out_us_; }
  // Why the flow stopped; empty when every step went as it must.
  const std::string& failure() const { return failure_; }
  // The steps run, with the last run's output.
  std::string Transcript() const;

 private:
  // Runs terraform with `args` in the folder, recording the step; its exit
  // status.
  int Run(const std::vector<std::string>& args);

  const TerraformCli& cli_;
  const Program& program_;
  std::string flow_, dir_;
  std::vector<SecretType> types_;
  int64_t since_us_ = 0;
  int64_t taken_out_us_ = 0;
  int runs_ = 0;
  std::string steps_, last_output_, failure_;
};

// A sudo rule holding `program`'s taken order, which its failing blocker
// asks for again.
void SeedTakenOrder(const e2e::Sim& sim, const Program& program);

}  // namespace cli
