// The ways Terraform can take a resource from its start to the run that
// configures (or changes) its secret, each as the CLI steps an operator
// runs in one folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/cli/folder_run.h"

namespace cli {

// What the server holds after the flow's last run.
enum class Outcome {
  kHeld,       // the configured secret
  kRefused,    // no secret: FreeIPA refused it to the enrolled host
  kDestroyed,  // nothing: the entry is gone
  // What the first apply set: the secret taken out of the configuration
  // since is no longer managed, and no request carried it.
  kUnmanaged,
};

struct Flow {
  std::string id;    // a letter, for folder and object names
  std::string name;  // for row names
  bool seeded = true;  // the entries exist before Terraform knows them
  // The hosts are enrolled (keys, no password), which FreeIPA refuses a
  // password for on a modify. Each host type has a folder of its own, so
  // that a failed run is its resource's own; users are left out.
  bool enrolled = false;
  // The steps; false when one did not go as it must.
  std::function<bool(FolderRun&)> steps;
  Outcome outcome = Outcome::kHeld;
};

std::vector<Flow> SecretFlows();

// The types a folder of `flow` holds for `program`, one list per folder.
std::vector<std::vector<SecretType>> FolderTypes(const Flow& flow, const Program& program);

}  // namespace cli
