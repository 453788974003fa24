// A run of the configured-names table cut after one write of the apply
// that makes a row's change, or of the one that changes it back (its reply
// lost, or Ctrl-C once FreeIPA acted on it), and the steering of those
// applies through the simulator: faults limited to each row's parent, the
// holds that force the order of a change's updates, and the Ctrl-C once
// every cut row's reply is held (and, for a held giver, the rest of the
// apply has settled).
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/cli/name_rows.h"
#include "testing/e2e/e2e_kit.h"

namespace names {

enum class CutKind { kNone, kLost, kInterrupt };
const char* CutName(CutKind kind);  // "uncut", "lost_reply", "ctrl_c"

struct Cut {
  CutKind kind = CutKind::kNone;
  int write = 0;      // the parent's write of the change apply it follows, from 1
  bool back = false;  // of the apply that changes it back
  std::string Describe() const;
};

// Each parent's writes (every command but shows, finds and the like whose
// first argument names it) since the simulator's log was last cleared.
std::map<std::string, int> WritesByParent(const e2e::Sim& sim);

// One row's part in the change apply.
struct SteeredRow {
  std::string parent{};
  Cut cut{};
  std::vector<OrderHold> order{};
  bool interrupt_after_rest = false;
};

// Steers one change apply of many rows: arms each row's faults, answers
// the kit's poll while terraform runs (a held stage of order holds goes on
// once everything else has settled; Ctrl-C once every cut row's reply is
// held, or once the rest has settled with some held), and afterwards
// disarms what is left and lets anything still held go.
class ChangeSteering {
 public:
  ChangeSteering(const e2e::Sim& sim, std::vector<SteeredRow> rows);
  ~ChangeSteering();
  ChangeSteering(const ChangeSteering&) = delete;
  ChangeSteering& operator=(const ChangeSteering&) = delete;

  void Arm() const;
  // The kit's interrupt_when: whether terraform gets its Ctrl-C now.
  bool Poll();
  // The parents whose cut came; every fault disarmed, every hold let go.
  std::set<std::string> Finish();
  // Each parent's writes when its first held stage was let go: the writes
  // of the memberships that go first.
  const std::map<std::string, int>& FirstStageWrites() const { return first_stage_writes_; }

 private:
  void ReleaseAllLater();

  const e2e::Sim& sim_;
  std::vector<SteeredRow> rows_;
  std::set<std::string> cut_seen_;
  std::map<std::string, int> first_stage_writes_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> finished_{false};
  std::thread watchdog_;
};

}  // namespace names
