// No moment grants more than the configuration. An apply that changes access
// in several calls makes each of them fail in its turn (its reply lost, so
// FreeIPA ran it, or refused, so it did not), and then looks at what the
// server grants:
// - nothing that neither the prior nor the applied configuration grants;
// - after a call that narrows access failed, nothing that only the applied
//   configuration grants: what widens goes out only once what narrows went
//   through;
// - after a call that widens access failed, nothing that only the prior
//   configuration granted: what narrows went out first, whatever became of
//   what widens.
// Each failing apply starts where the one before it left off, so the calls
// before the failing one go through again or are done already; the apply
// after the last converges to the configuration.
//
// The table has a row for every resource type of both programs whose create
// or update takes two calls or more that bear on access. Each program's rows
// run side by side against one simulator, step by step: every apply carries
// one case of each row, so the table costs as many applies as its longest
// steps have calls, and one more per step.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "testing/e2e/e2e_kit.h"
#include "testing/properties/ipa_probe.h"

namespace properties {

// Access the server grants: every probe holds.
struct Grant {
  std::string what;  // for failure messages
  std::vector<IpaProbe> all;
};

// One write of an apply, in the order the provider sends them.
struct AccessCall {
  std::string method;
  bool narrows = false;  // it takes access away (or grants nothing new)
  bool lost = false;     // it fails with its reply lost; else FreeIPA refuses it
  int skip = 0;          // earlier requests of `method` in the same apply
};

// A configuration of the row's resources, and the apply that gets there
// from the step before (the first step from none).
struct AccessStep {
  std::string config;
  std::vector<AccessCall> calls;  // none: applied once, nothing fails
  std::vector<Grant> only_before{};
  std::vector<Grant> only_after{};
  std::vector<Grant> neither{};
};

struct AccessRow {
  std::string name{};  // "<program>_<type>"
  std::vector<IpaCall> seed{};  // what the resources name but do not own
  std::vector<AccessStep> steps{};
};

inline void PrintTo(const AccessRow& row, std::ostream* os) { *os << row.name; }

std::vector<AccessRow> BrackenfoldAccessRows();
std::vector<AccessRow> QuillmossAccessRows();

}  // namespace properties
