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
  // The steps; false when one did not go as it must.
  std::function<bool(FolderRun&)> steps;
};

std::vector<Flow> SecretFlows();

}  // namespace cli
