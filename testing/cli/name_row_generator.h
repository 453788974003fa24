// The rows of the configured-names table, generated: every valid row is a
// candidate, and a seeded greedy pick (as AETG picks test cases) keeps
// adding the candidate that covers most of what no picked row covers yet:
// each pair of dimension values, and each path of FreeIPA's rule and of
// Terraform's steps the oracle takes on each list over the candidate's
// steps (name_oracle.h), on each sudo list and on each family of the
// others (host lists, name lists). A trade in one order of each class of
// orders is a row besides.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/cli/name_rows.h"

namespace names {

// The paths the oracle takes over a row's steps, by step.
std::map<Step, std::set<std::string>> OraclePaths(const Row& row);
// Those of every step, each tagged with its list, or the family of a list
// that keeps no external values
// ("sudo_user leave:update:user: external=taken-admin").
std::vector<std::string> OracleFeatures(const Row& row);
// Whether a row's change back, on a sudo user or run-as list, takes off a
// leaving name in two forms (its external value and its member, which
// FreeIPA's commands take in two requests), or a value no request reached
// before: its writes are cut too, in the plain flow (the change back is the
// same apply in every flow).
bool BackTakesTwo(const Row& row);

// The rows of both programs, generated with `seed`, numbered from 0.
std::vector<Row> GenerateRows(uint32_t seed);

// Faults found through the CLI before the table had their rows, by the
// rows of their shape.
struct FaultShape {
  std::string description{};
  bool (*matches)(const Row& row) = nullptr;
  bool brackenfold_only = false;  // quillmoss has no such row
};
const std::vector<FaultShape>& KnownFaultShapes();

}  // namespace names
