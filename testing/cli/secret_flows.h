// The ways Terraform can take a resource from its start to the run that
// configures (or changes) its secret, each as the CLI steps an operator
// runs in one folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/cli/folder_run.h"

namespace cli {

struct Flow {
  std::string id;    // a letter, for folder and object names
  std::string name;  // for row names
  bool seeded = true;  // the entries exist before Terraform knows them
  // The hosts are enrolled (keys, no password), which FreeIPA refuses a
  // password for: the run that configures one must fail, and the host
  // keep none. Each host type has a folder of its own, so that a failed
  // run is its resource's own; users are left out.
  bool enrolled = false;
  // The steps; false when one did not go as it must.
  std::function<bool(FolderRun&)> steps;
};

std::vector<Flow> SecretFlows();

// The types a folder of `flow` holds for `program`, one list per folder.
std::vector<std::vector<SecretType>> FolderTypes(const Flow& flow, const Program& program);

}  // namespace cli
