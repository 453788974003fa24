// Reading what the Terraform CLI printed (-no-color): its error blocks, by
// the resource or configuration line each names, and the changes a plan
// shows, by address.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Diagnostic {
  std::string text{};     // the whole block, from its "Error: " line
  std::string address{};  // "TYPE.NAME" of its "with" line; "" when none
  int line = 0;         // its "on main.tf line N"; 0 when none
};

// The error blocks of a run's output.
std::vector<Diagnostic> Errors(const std::string& output);
// The addresses a plan's listing shows a change for ("# ADDRESS will be
// created", "must be replaced", "is tainted, so must be replaced"...); a
// deposed object's destroy as "ADDRESS deposed".
std::vector<std::string> PlannedChanges(const std::string& output);
// Whether a failed run changed nothing at all: it failed in its plan, or
// in the plan it makes again of each change before applying any.
bool FailedBeforeAnyChange(int code, const std::string& output);

}  // namespace cli
