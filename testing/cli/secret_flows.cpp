#include "testing/cli/secret_flows.h"

namespace cli {

namespace {

const std::vector<std::string> kApply = {"apply", "-auto-approve"};

// The run that configures the secrets, after the flow's own steps.
bool ConfigureAndApply(FolderRun& f) { return f.Configure({.secret = Secret::kConfigured}) && f.Terraform(kApply); }

// Imported with the secrets configured, as an operator adopts them;
// `creates`: the blocks can also add their entries anew.
bool ImportConfigured(FolderRun& f, bool creates) {
  return f.Configure({.secret = Secret::kConfigured, .creates = creates}) && f.ImportEach();
}

std::vector<std::string> ApplyReplacingEach(const FolderRun& f) {
  std::vector<std::string> args = kApply;
  for (const auto& t : f.types()) args.push_back("-replace=" + f.Address(t));
  return args;
}

}  // namespace

std::vector<Flow> SecretFlows() {
  return {
      // The usual check that an import is clean, and days later a secret.
      {"a", "import_then_plan_only", true, false,
       [](FolderRun& f) {
         return f.Configure({}) && f.ImportEach() && f.Terraform({"plan"}) && ConfigureAndApply(f);
       }},
      // Config-driven import in an apply run that has nothing else to do.
      {"b", "import_block", true, false,
       [](FolderRun& f) {
         return f.Configure({.import_blocks = true}) && f.Terraform(kApply) &&
                f.Configure({.secret = Secret::kConfigured, .import_blocks = true}) && f.Terraform(kApply);
       }},
      {"c", "import_then_apply_without_refresh", true, false,
       [](FolderRun& f) {
         return f.Configure({}) && f.ImportEach() && f.Terraform({"apply", "-refresh=false", "-auto-approve"}) &&
                ConfigureAndApply(f);
       }},
      {"d", "import_then_refresh_only", true, false,
       [](FolderRun& f) {
         return f.Configure({}) && f.ImportEach() && f.Terraform({"apply", "-refresh-only", "-auto-approve"}) &&
                ConfigureAndApply(f);
       }},
      // The secrets are configured from the import on; the first apply
      // fails on a resource they depend on, the second goes through.
      {"e", "first_apply_fails_elsewhere", true, false,
       [](FolderRun& f) {
         return f.Configure({.secret = Secret::kConfigured, .blocker = Blocker::kFailing}) && f.ImportEach() &&
                f.Terraform(kApply, /*fails=*/true) &&
                f.Configure({.secret = Secret::kConfigured, .blocker = Blocker::kFixed}) && f.Terraform(kApply);
       }},
      {"f", "state_of_previous_release", true, false,
       [](FolderRun& f) {
         return f.Configure({}) && f.ImportEach() && f.WritePreviousReleaseMarks() && ConfigureAndApply(f);
       }},
      // The control: created by Terraform, never imported.
      {"g", "created_then_changed", false, false,
       [](FolderRun& f) {
         return f.Configure({.secret = Secret::kFirst, .creates = true}) && f.Terraform(kApply) &&
                f.Configure({.secret = Secret::kConfigured, .creates = true}) && f.Terraform(kApply);
       }},
      // Created with the secrets, then taken out of the configuration: the
      // plan shows them going, and the apply sends nothing for them.
      {"k", "secret_taken_out", false, false,
       [](FolderRun& f) {
         return f.Configure({.secret = Secret::kConfigured, .creates = true}) && f.Terraform(kApply) &&
                f.Configure({.creates = true}) && f.PlanShowsChanges() && f.Terraform(kApply);
       },
       Outcome::kUnmanaged},
      // An enrolled host imported, then given a password.
      {"h", "enrolled_host_imported", true, true,
       [](FolderRun& f) {
         return f.Configure({}) && f.ImportEach() && f.Configure({.secret = Secret::kConfigured}) &&
                f.Terraform(kApply, /*fails=*/true);
       },
       Outcome::kRefused},
      // The same host replaced instead: its new add takes the password.
      {"i", "enrolled_host_replaced", true, true,
       [](FolderRun& f) { return ImportConfigured(f, true) && f.Terraform(ApplyReplacingEach(f)); }},
      // Or destroyed while the configuration still gives one.
      {"j", "enrolled_host_destroyed", true, true,
       [](FolderRun& f) { return ImportConfigured(f, false) && f.Terraform({"destroy", "-auto-approve"}); },
       Outcome::kDestroyed},
  };
}

std::vector<std::vector<SecretType>> FolderTypes(const Flow& flow, const Program& program) {
  if (!flow.enrolled) return {SecretTypes(program)};
  std::vector<std::vector<SecretType>> out;
  for (const auto& t : SecretTypes(program)) {
    if (t.family == "host") out.push_back({t});
  }
  return out;
}

}  // namespace cli
