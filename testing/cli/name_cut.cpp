#include "testing/cli/name_cut.h"

#include <algorithm>

#include "testing/cli/sim_activity.h"

namespace names {

namespace {

// How long the simulator answers nothing before the run counts as settled
// but for what is held: well beyond Terraform's pause between two calls on
// a busy machine. Held requests of an earlier stage go on after the first;
// Ctrl-C with some cut rows never held waits for the second.
constexpr int kQuietMs = 1000;
constexpr int kQuietBeforeInterruptMs = 2500;
// A held reply that Ctrl-C did not end (the program did not drop its
// request) is let go after this long, as a late reply.
constexpr auto kInterruptGrace = std::chrono::seconds(20);
// A run still held after this long is let go, whatever it waits for.
constexpr auto kSteeringLimit = std::chrono::seconds(180);

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const char* CutName(CutKind kind) {
  switch (kind) {
    case CutKind::kNone:
      return "uncut";
    case CutKind::kLost:
      return "lost_reply";
    case CutKind::kInterrupt:
      return "ctrl_c";
  }
  return "";
}

std::string Cut::Describe() const {
  const std::string nth = "write " + std::to_string(write) + " of the change" + (back ? " back" : "");
  switch (kind) {
    case CutKind::kNone:
      return "uncut";
    case CutKind::kLost:
      return "the reply to " + nth + " lost";
    case CutKind::kInterrupt:
      return "Ctrl-C after FreeIPA ran " + nth;
  }
  return "";
}

std::map<std::string, int> WritesByParent(const e2e::Sim& sim) { return cli::ReadActivity(sim).writes; }

ChangeSteering::ChangeSteering(const e2e::Sim& sim, std::vector<SteeredRow> rows)
    : sim_(sim), rows_(std::move(rows)), start_(std::chrono::steady_clock::now()) {}

ChangeSteering::~ChangeSteering() { Finish(); }

void ChangeSteering::Arm() const {
  for (const auto& r : rows_) {
    const std::string parent = Quoted(r.parent);
    for (const auto& hold : r.order) {
      // A gate's creation, or the row's removal of the value.
      sim_.Fault(hold.parent.empty() ? R"({"kind": "hold_before", "parent": )" + parent + R"(, "names": )" +
                                           Quoted(hold.value) + R"(, "removes": true})"
                                     : R"({"kind": "hold_before", "parent": )" + Quoted(hold.parent) + "}");
    }
    if (r.cut.kind != CutKind::kNone) {
      const char* kind = r.cut.kind == CutKind::kLost ? "reset" : "hold";
      sim_.Fault(std::string(R"({"kind": ")") + kind + R"(", "parent": )" + parent +
                 R"(, "skip": )" + std::to_string(r.cut.write - 1) + "}");
    }
  }
}

bool ChangeSteering::Poll() {
  if (std::chrono::steady_clock::now() - start_ > kSteeringLimit) {
    sim_.Post("/_sim/fault/release");
    return false;
  }
  const cli::SimActivity a = cli::ReadActivity(sim_);
  std::vector<const cli::HeldRequest*> ordering;
  for (const auto& h : a.held) {
    if (h.kind == "hold") cut_seen_.insert(h.parent);
    if (h.kind == "hold_before") ordering.push_back(&h);
  }
  bool interrupting = false, all_held = true, any_held = false, rest_ran = true;
  const bool settled = a.active == 0 && a.quiet_ms >= kQuietMs;
  for (const auto& r : rows_) {
    if (r.cut.kind != CutKind::kInterrupt) continue;
    interrupting = true;
    const bool held = std::any_of(a.held.begin(), a.held.end(),
                                  [&](const cli::HeldRequest& h) { return h.kind == "hold" && h.parent == r.parent; });
    all_held = all_held && held;
    any_held = any_held || held;
    // A held giver's cut waits for the rest of the apply: its takers let
    // go and settled, having written to the parent since (or quiet for
    // longer, where they had nothing to write).
    if (r.interrupt_after_rest) {
      const auto released = first_stage_writes_.find(r.parent);
      const auto now = a.writes.find(Lower(r.parent));
      const bool wrote = released != first_stage_writes_.end() && now != a.writes.end() && now->second > released->second;
      rest_ran = rest_ran && ordering.empty() && settled && (wrote || a.quiet_ms >= kQuietBeforeInterruptMs);
    }
  }
  if (interrupting && all_held && rest_ran) {
    ReleaseAllLater();
    return true;
  }
  if (!settled) return false;
  // Settled but for what is held: the earliest stage of order holds goes on.
  struct Release {
    std::string parent, value, row;
  };
  int stage = 0;
  std::vector<Release> release;
  for (const cli::HeldRequest* h : ordering) {
    for (const auto& r : rows_) {
      for (const auto& hold : r.order) {
        const std::string parent = hold.parent.empty() ? r.parent : hold.parent;
        if (Lower(parent) != h->parent || (!hold.value.empty() && !h->Names(hold.value))) continue;
        if (stage == 0 || hold.stage < stage) {
          stage = hold.stage;
          release.clear();
        }
        if (hold.stage == stage) release.push_back({parent, hold.value, r.parent});
      }
    }
  }
  for (const auto& [parent, value, row] : release) {
    first_stage_writes_.emplace(row, a.writes.contains(Lower(row)) ? a.writes.at(Lower(row)) : 0);
    sim_.Post("/_sim/fault/release", R"({"parent": )" + Quoted(parent) + R"(, "names": )" + Quoted(value) + "}");
  }
  if (!release.empty() || !ordering.empty()) return false;
  // A cut row whose write never came: Ctrl-C for the rows that are held.
  if (interrupting && any_held && a.quiet_ms >= kQuietBeforeInterruptMs) {
    ReleaseAllLater();
    return true;
  }
  return false;
}

void ChangeSteering::ReleaseAllLater() {
  if (watchdog_.joinable()) return;
  watchdog_ = std::thread([this] {
    const auto until = std::chrono::steady_clock::now() + kInterruptGrace;
    while (!finished_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!finished_) sim_.Post("/_sim/fault/release");
  });
}

std::set<std::string> ChangeSteering::Finish() {
  if (!finished_.exchange(true)) {
    if (watchdog_.joinable()) watchdog_.join();
    for (const auto& r : rows_) sim_.Post("/_sim/fault/clear", R"({"parent": )" + Quoted(r.parent) + "}");
    sim_.Post("/_sim/fault/release");
    // A lost reply shows in no hold: its parent's writes tell whether it came.
    const auto writes = WritesByParent(sim_);
    for (const auto& r : rows_) {
      if (r.cut.kind != CutKind::kLost) continue;
      auto it = writes.find(r.parent);
      if (it != writes.end() && it->second >= r.cut.write) cut_seen_.insert(r.parent);
    }
  }
  return cut_seen_;
}

}  // namespace names
