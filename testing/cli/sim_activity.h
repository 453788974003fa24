// What the simulator is doing now (its `/_sim/activity`): the requests it
// holds, how many others it is answering, how long it has been quiet and
// each parent's writes, for tests that steer a client's calls through it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/e2e/e2e_kit.h"

namespace cli {

struct HeldRequest {
  std::string parent, kind;        // lower-cased parent; "hold" or "hold_before"
  std::vector<std::string> texts;  // every text among its options, lower-cased
  // Whether its options name `value` as the simulator matches it.
  bool Names(const std::string& value) const;
};

struct SimActivity {
  std::vector<HeldRequest> held;
  int active = 0;  // requests being answered besides the held ones
  double quiet_ms = 0;
  std::map<std::string, int> writes;  // by parent, as the simulator names it
};

// An activity that cannot be read counts as one request being answered.
SimActivity ReadActivity(const e2e::Sim& sim);

}  // namespace cli
