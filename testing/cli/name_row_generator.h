// The rows of the configured-names table, generated: every valid row is a
// candidate, and a seeded greedy pick (as AETG picks test cases) keeps
// adding the candidate that covers most of what no picked row covers yet:
// each pair of dimension values, and each rule the model applies on each
// list over the candidate's steps (name_expectation.h), so that every path
// of the decision is taken on every list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/cli/name_rows.h"

namespace names {

// The rules the model applies over a row's steps, each tagged with its
// list ("sudo_user leave:update:user: external=taken twin").
std::vector<std::string> ModelFeatures(const Row& row);

// The rows of both programs, generated with `seed`, numbered from 0.
std::vector<Row> GenerateRows(uint32_t seed);

// Faults found by hand before this table existed, by the path of the model
// that each one broke: a row whose steps take one of those paths is of that
// fault's shape.
struct FaultShape {
  std::string description{};
  Program program = Program::kBrackenfold;
  std::vector<std::string> any_of{};
  bool Matches(const Row& row, const std::vector<std::string>& features) const;
};
const std::vector<FaultShape>& KnownFaultShapes();

}  // namespace names
