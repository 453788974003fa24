/*
 * Finds the terraform program and runs it with a prepared CLI configuration and environment. The
 * constructor links each provider program into a folder of its own, writes a terraformrc that
 * points at those folders, and builds env_, which Run and Version then pass to each process. Run
 * also settles where the flags go on the command line and names the output files.
 */
#include "testing/cli/terraform_cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace cli {

namespace fs = std::filesystem;

namespace {

// Where each program is, by the provider address its configurations name.
struct Override {
  const char* address;
  const char* program;
};
constexpr Override kOverrides[] = {{"registry.terraform.io/orlenbay/freeipa", BRACKENFOLD_PATH},
                                   {"registry.terraform.io/tarnwick/freeipa", QUILLMOSS_PATH}};

bool Executable(const std::string& path) {
  // stat follows links, so a link to a program counts. The regular-file test is needed because
  // directories carry the execute bit too.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The commands that read variables from a prompt unless told not to.
bool TakesInputFlag(const std::string& command) {
  static const std::set<std::string> commands = {"plan", "apply", "import", "refresh", "destroy"};
  return commands.contains(command);
}

}  // namespace

// Takes the first match in PATH order. An empty entry means the current directory:
// "/usr/bin::/bin" tries /usr/bin/terraform, ./terraform and /bin/terraform. An unset PATH gives
// "".
std::string FindTerraform() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/terraform";
    if (Executable(candidate)) return candidate;
  }
  return "";
}

TerraformCli::TerraformCli(std::string terraform, const testkit::ScratchDir& scratch,
                           const testkit::SimProcess& sim, const std::vector<std::string>& extra_env)
    : terraform_(std::move(terraform)) {
  std::string overrides;
  // The folder is named after the namespace, the middle part of the address:
  // "registry.terraform.io/NAMESPACE/freeipa" gives plugins/NAMESPACE. Both links have the same
  // file name, so the two programs cannot share a folder.
  for (const auto& o : kOverrides) {
    // A folder per program, the program in it under the name Terraform
    // looks for.
    const std::string dir = scratch.Path(std::string("plugins/") + fs::path(o.address).parent_path().filename().string());
    fs::create_directories(dir);
    // This throws when the link already exists, so a scratch directory serves one TerraformCli.
    fs::create_symlink(o.program, dir + "/terraform-provider-freeipa");
    overrides += "    \"" + std::string(o.address) + "\" = \"" + dir + "\"\n";
  }
  // The empty `direct` block keeps the usual installation for providers that have no override.
  scratch.WriteFile("terraformrc", "provider_installation {\n  dev_overrides {\n" + overrides +
                                       "  }\n  direct {}\n}\n");
  // Inherited settings are dropped before the test's own are added, so the caller's shell cannot
  // redirect a run. `extra_env` comes after the dropping and may therefore hold TF_ or FREEIPA_
  // names.
  env_ = testkit::EnvironmentWithout({"TF_", "FREEIPA_", "CHECKPOINT_"});
  env_.insert(env_.end(), {"TF_CLI_CONFIG_FILE=" + scratch.Path("terraformrc"), "CHECKPOINT_DISABLE=1",
                           "TF_IN_AUTOMATION=1", "FREEIPA_HOST=" + sim.addr(),
                           std::string("FREEIPA_USERNAME=") + testkit::kAdmin,
                           std::string("FREEIPA_PASSWORD=") + testkit::kAdminPassword,
                           "FREEIPA_CA_CERT=" + sim.ca_file()});
  env_.insert(env_.end(), extra_env.begin(), extra_env.end());
}

// For {"import", "freeipa_user.u", "jdoe"} the command line is terraform -chdir=DIR import
// -input=false -no-color freeipa_user.u jdoe. Output goes to LABEL.out and LABEL.err in `dir`, so
// labels should differ between runs whose output is to be kept.
testkit::HostRun TerraformCli::Run(const std::string& dir, const std::vector<std::string>& args,
                                   const std::string& label, const std::function<bool()>& interrupt_when) const {
  // Flags go right after the command: Terraform stops reading flags at the
  // first argument (an import's address).
  std::vector<std::string> argv = {terraform_, "-chdir=" + dir};
  // A group of subcommands (`state rm`) reads no flags of its own.
  if (!args.empty() && args.front() == "state") {
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::RunProcess(std::move(argv), env_, dir + "/" + label + ".out", dir + "/" + label + ".err");
  }
  if (!args.empty()) argv.push_back(args.front());
  if (!args.empty() && TakesInputFlag(args.front())) argv.push_back("-input=false");
  argv.push_back("-no-color");
  // The first argument was placed above. The test for empty arguments guards begin() + 1.
  if (!args.empty()) argv.insert(argv.end(), args.begin() + 1, args.end());
  return testkit::RunProcess(std::move(argv), env_, dir + "/" + label + ".out", dir + "/" + label + ".err",
                             interrupt_when);
}

std::string TerraformCli::Version(const std::string& scratch_dir) const {
  auto run = testkit::RunProcess({terraform_, "version"}, env_, scratch_dir + "/version.out",
                                 scratch_dir + "/version.err");
  // Without a newline find gives npos, and substr then returns the whole output.
  return run.out.substr(0, run.out.find('\n'));
}

}  // namespace cli
