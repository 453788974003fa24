// Through the real Terraform CLI against the simulator: after an apply
// that failed or was cut, what a membership does later follows from what
// the parent holds and what the configuration stands for. After every
// apply that reports success the parent holds what the configuration
// stands for; applies go on (three at most) until the plan is empty, and
// then the parent holds exactly that. The flows:
// - a membership destroyed while another one takes over one of its
//   members, its other removal losing its reply; the configuration then
//   keeps it after all, takes the member given up out of it, and drops it;
// - a sudo rule's host given from one membership to another in an apply
//   where the giver's update is refused (a mistyped host group), the taker
//   adding the host after the giver took it off;
// - a member given from one membership to another where the giver's
//   removal (by an update, or by its destroy) loses its reply after
//   FreeIPA ran it, the taker adding it after; in quillmoss, two
//   memberships under for_each swap their users, each replaced;
// - a name stored as an external user whose group the directory gains
//   later, the update that puts the group on refused at its removal;
// - a run-as name stored as an external value whose user (or group) the
//   directory gains later and an administrator puts on the rule beside
//   another external value: no request can take the stale value off
//   while the member stays, so no apply fails for it and the plan warns
//   of it; once the member goes, the next apply takes it off; dropped,
//   every form of it goes;
// - such a stale value (a run-as or sudo user), while the configuration
//   takes another external value of its attribute out: both go, and no
//   apply fails;
// - a membership replaced, created before destroyed, the new one taking up
//   a name whose stale external value the old one's destroy takes off,
//   cut by Ctrl-C: the destroy tried again leaves the new one's member;
// - a membership whose destroy failed after its removal of a member
//   another one took up, kept by the configuration after all while the
//   other one is dropped: the other's removal runs between the kept one's
//   show and its claim, and the member stays;
// - a quillmoss membership, or a sudo rule option of either program,
//   whose destroy failed after its removal of what another one added
//   next, then applied without a refresh: its destroy tried again, or the
//   configuration rolled back to it.
// - values handed from a to b in one apply that fails (Trades(), every
//   row side by side in one folder of each program): b takes a value it
//   finds held and then fails (a mistyped name refused, the reply to its
//   removal or its other add lost; automember expressions and DNS values
//   too); a gives a denied command up after b took it, and FreeIPA refuses
//   a's mistyped command before a's removal; a single-form membership's
//   removal loses its reply and b adds the member after; a's removal is
//   lost before FreeIPA ran it and b takes the value after a's show. The
//   configuration then drops the value (or fixes the typo, or stays);
// - a claim withdrawn after the giver relied on it: b's create claims a
//   sudo rule's user (an option) that a, destroyed meanwhile, leaves to
//   it, and then loses its first show and the re-send; then b is dropped;
// - a giver cut by Ctrl-C in a lookup before it sent anything, the traded
//   name also held as an administrator's external value.
// Every flow ends with a destroy, after which a parent holds nothing but
// the administrator's values.
// One folder per flow and program; its rows run side by side in it, each
// on a parent of its own. Where Terraform gives two memberships no order,
// a request of the one that must go second is held by the simulator until
// everything else has settled: the taker's update waits for a sudo rule
// created in the same apply, whose add is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "freeipa/json.h"
#include "testing/cli/member_flows_suite.h"
#include "testing/cli/member_forms_folder.h"
#include "testing/cli/member_forms_kit.h"
#include "testing/cli/parent_holds.h"
#include "testing/cli/secret_types.h"
#include "testing/cli/sim_activity.h"
#include "testing/cli/terraform_cli.h"
#include "testing/e2e/e2e_kit.h"

namespace cli {
namespace {

// How long the simulator answers nothing but held requests before the
// rest of an apply counts as done: well beyond Terraform's pause between
// two calls on a busy machine.
constexpr int kQuietMs = 1000;
// A gate still held after this long is let go, whatever it waits for:
// before the programs' 120 s limit on a request that moves no data.
constexpr auto kGateLimit = std::chrono::seconds(90);

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::string kCreateBeforeDestroy = "  lifecycle {\n    create_before_destroy = true\n  }\n";

std::string DependsOn(const std::string& address) { return "  depends_on = [" + address + "]\n"; }

// The sudo rule a row's taker waits for, created in the apply whose order
// matters.
std::string GateName(const FormsRow& row) { return "gate-" + row.ParentName(); }
std::string GateAddress(const FormsRow& row) { return "freeipa_sudo_rule." + row.Local("gate"); }
// `extra` goes inside the block: a gate whose destroy a giver waits for
// depends on it.
std::string GateBlock(const FormsRow& row, const std::string& extra = "") {
  return "resource \"freeipa_sudo_rule\" " + Quoted(row.Local("gate")) + " {\n  name = " + Quoted(GateName(row)) +
         "\n" + extra + "}\n";
}
// A request of a row held by the simulator (a hold_before fault) until
// it is released: a write of `parent`, limited to removals of `names`
// where those are given; with `reads`, the parent's next read instead.
// No parent: the row holds nothing at that stage.
struct Hold {
  std::string parent;
  std::string names{};
  bool reads = false;
  // Faults armed with the hold, and just before its release.
  std::vector<std::string> with{}, then{};
  std::string Fault() const {
    return R"({"kind": "hold_before", "parent": )" + Quoted(parent) + (reads ? R"(, "reads": true)" : "") +
           (names.empty() ? "" : R"(, "removes": true, "names": )" + Quoted(names)) + "}";
  }
  std::string Release() const {
    return R"({"parent": )" + Quoted(parent) + R"(, "names": )" + Quoted(names) + "}";
  }
};
using HoldOf = std::function<Hold(const FormsRow&)>;

// The row's gate, held until a release.
Hold HoldGate(const FormsRow& row) { return {GateName(row)}; }

// An apply (`args`) in which each row's requests are held in stages
// (`stages[k]` each): once the simulator has answered everything else and
// been quiet (and, `after_writes`, each row's parent has had a write), the
// first stage's requests go on, then the next's, and so on.
testkit::HostRun StagedApply(FormsFolder& f, const std::vector<HoldOf>& stages, bool after_writes = false,
                             const std::vector<std::string>& args = {"apply", "-auto-approve"}) {
  f.sim().ClearLog();
  for (const auto& stage : stages) {
    for (const auto& row : f.rows()) {
      const Hold hold = stage(row);
      if (hold.parent.empty()) continue;
      f.sim().Fault(hold.Fault());
      for (const auto& fault : hold.with) f.sim().Fault(fault);
    }
  }
  auto start = std::chrono::steady_clock::now();
  size_t next = 0;
  testkit::HostRun run = f.Terraform(args, [&] {
    if (next == stages.size()) return false;
    const SimActivity a = ReadActivity(f.sim());
    const bool written = !after_writes || std::all_of(f.rows().begin(), f.rows().end(), [&](const FormsRow& row) {
      return std::any_of(a.writes.begin(), a.writes.end(), [&](const auto& w) {
        return Lowered(w.first) == Lowered(row.FaultParent()) && w.second > 0;
      });
    });
    const bool settled = !a.held.empty() && a.active == 0 && a.quiet_ms >= kQuietMs && written;
    if (settled || std::chrono::steady_clock::now() - start > kGateLimit) {
      for (const auto& row : f.rows()) {
        const Hold hold = stages[next](row);
        if (hold.parent.empty()) continue;
        if (!settled) f.Note(row, "held requests let go at the time limit, before the rest of the apply settled");
        for (const auto& fault : hold.then) f.sim().Fault(fault);
        f.sim().Post("/_sim/fault/release", hold.Release());
      }
      ++next;
      start = std::chrono::steady_clock::now();
    }
    return false;
  });
  f.sim().Post("/_sim/fault/clear");
  f.sim().Post("/_sim/fault/release");
  f.sim().WaitUntilAnswered();
  return run;
}

// An apply in which each row's request that `hold` names waits until the
// simulator has answered everything else, each row's parent has had a
// write, and it has been quiet since; then every held request goes on.
testkit::HostRun HeldApply(FormsFolder& f, const HoldOf& hold,
                           const std::vector<std::string>& args = {"apply", "-auto-approve"}) {
  return StagedApply(f, {hold}, true, args);
}

// Terraform run with `args`, cut by Ctrl-C once every row has a request
// `held` (the simulator holding it); what is still held goes on a little
// later, as FreeIPA finishes what it received, unless the program dropped
// it at Ctrl-C.
testkit::HostRun CutWhenHeld(FormsFolder& f, const std::vector<std::string>& args,
                             const std::function<bool(const FormsRow&, const HeldRequest&)>& held) {
  std::atomic<bool> done{false};
  std::thread releaser;
  const auto start = std::chrono::steady_clock::now();
  testkit::HostRun run = f.Terraform(args, [&] {
    const SimActivity a = ReadActivity(f.sim());
    const bool all_held = std::all_of(f.rows().begin(), f.rows().end(), [&](const FormsRow& row) {
      return std::any_of(a.held.begin(), a.held.end(), [&](const HeldRequest& h) { return held(row, h); });
    });
    if (!all_held && std::chrono::steady_clock::now() - start < kGateLimit) return false;
    releaser = std::thread([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      f.sim().Post("/_sim/fault/release");
    });
    return true;
  });
  done = true;
  if (releaser.joinable()) releaser.join();
  f.sim().Post("/_sim/fault/clear");
  f.sim().Post("/_sim/fault/release");
  f.sim().WaitUntilAnswered();
  return run;
}

// Faults of the row's parent's writes that name `name` (removals alone
// with `removes`): its reply lost after FreeIPA ran it; lost on its way,
// before FreeIPA ran it (the connection cut where the simulator would
// answer without running it).
std::string LostReply(const FormsRow& row, const std::string& name, bool removes) {
  return R"({"kind": "reset", "parent": )" + Quoted(row.FaultParent()) + (removes ? R"(, "removes": true)" : "") +
         R"(, "names": )" + Quoted(name) + "}";
}
std::vector<std::string> LostBeforeRun(const FormsRow& row, const std::string& name) {
  return {LostReply(row, name, true), R"({"kind": "rpc_status", "status": 502, "parent": )" +
                                          Quoted(row.FaultParent()) + R"(, "removes": true, "names": )" +
                                          Quoted(name) + "}"};
}
// The reply to the parent's next read lost.
std::string LostShow(const FormsRow& row) {
  return R"({"kind": "reset", "reads": true, "parent": )" + Quoted(row.FaultParent()) + "}";
}

// A logged write of the row's parent whose options name a value.
struct LoggedWrite {
  std::string method;
  double started_us = 0, finished_us = 0;
  bool Removes() const {
    return method.find("_remove") != std::string::npos || method.ends_with("_mod") || method.ends_with("_del");
  }
  bool Adds() const { return method.find("_add_") != std::string::npos; }
};

bool NamesText(const freeipa::Json& v, const std::string& name) {
  if (v.kind() == freeipa::Json::Kind::kString) {
    const std::string t = Lowered(v.as_string());
    const auto eq = t.find('=');
    return t == name || (eq != std::string::npos && t.substr(eq + 1) == name);
  }
  if (v.kind() == freeipa::Json::Kind::kArray) {
    return std::any_of(v.as_array().begin(), v.as_array().end(),
                       [&](const freeipa::Json& e) { return NamesText(e, name); });
  }
  return false;
}

std::vector<LoggedWrite> WritesNaming(const FormsFolder& f, const FormsRow& row, const std::string& name) {
  std::vector<LoggedWrite> out;
  const std::string parent = Lowered(row.ParentName());
  for (const auto& entry : f.sim().LogEntries("/ipa/session/json")) {
    const auto& e = entry.as_object();
    auto body_it = e.find("body");
    if (body_it == e.end() || body_it->second.kind() != freeipa::Json::Kind::kString) continue;
    auto body = freeipa::Json::Parse(body_it->second.as_string());
    if (!body.ok() || body->kind() != freeipa::Json::Kind::kObject) continue;
    const auto& b = body->as_object();
    auto method = b.find("method");
    auto params = b.find("params");
    if (method == b.end() || method->second.kind() != freeipa::Json::Kind::kString || params == b.end() ||
        params->second.kind() != freeipa::Json::Kind::kArray || params->second.as_array().size() < 2) {
      continue;
    }
    const auto& args = params->second.as_array()[0];
    const auto& options = params->second.as_array()[1];
    if (options.kind() != freeipa::Json::Kind::kObject) continue;
    bool of_parent = args.kind() == freeipa::Json::Kind::kArray && !args.as_array().empty() &&
                     args.as_array()[0].kind() == freeipa::Json::Kind::kString &&
                     Lowered(args.as_array()[0].as_string()) == parent;
    bool names = false;
    for (const auto& [key, value] : options.as_object()) {
      if (key == "cn" && NamesText(value, parent)) of_parent = true;
      if (key != "cn" && NamesText(value, Lowered(name))) names = true;
    }
    if (!of_parent || !names) continue;
    LoggedWrite w{method->second.as_string()};
    auto time = [&](const char* field) {
      auto it = e.find(field);
      return it != e.end() && it->second.kind() == freeipa::Json::Kind::kNumber ? it->second.as_number() : 0.0;
    };
    w.started_us = time("started_us");
    w.finished_us = time("finished_us");
    if (w.Removes() || w.Adds()) out.push_back(w);
  }
  return out;
}

// Whether the apply just run made the situation the flow is about: a
// removal of `name` from the row's parent, and (with `then_added`) an add
// of it that started after that removal ended. Otherwise the row records
// that the flow tested nothing.
void ExpectGiven(FormsFolder& f, const FormsRow& row, const std::string& name, bool then_added) {
  const auto writes = WritesNaming(f, row, name);
  auto removal = std::find_if(writes.begin(), writes.end(), [](const LoggedWrite& w) { return w.Removes(); });
  if (removal == writes.end()) {
    f.Problem(row, "the flow's situation did not come: no removal of " + name + " from " + row.ParentName() +
                       " reached FreeIPA in the apply that gives it up");
    return;
  }
  if (!then_added) return;
  const bool added_after = std::any_of(writes.begin(), writes.end(), [&](const LoggedWrite& w) {
    return w.Adds() && removal->finished_us > 0 && w.started_us >= removal->finished_us;
  });
  if (!added_after) {
    f.Problem(row, "the flow's situation did not come: no add of " + name + " to " + row.ParentName() +
                       " started after its removal (" + removal->method + ") ended");
  }
}

// The administrator's view, before the flow goes on: the parent holds
// exactly `want`, else the row records that the flow could not make its
// situation.
void ExpectSituation(FormsFolder& f, const FormsRow& row, const Holding& want, const std::string& when) {
  const Holding held = ParentHolds(f.sim(), row.kind->parent, row.ParentName());
  if (held != want) {
    f.Problem(row, "the flow's situation did not come " + when + ": " + row.ParentName() + " holds " +
                       Describe(held) + ", the flow needs " + Describe(want));
  }
}

// Membership m holds ops1 and ops2; n holds ops3 and, given ops1 from m in
// the apply that drops m, claims it before m's destroy runs (Terraform
// runs n's update first, since m was created before destroyed and n
// depended on it). m's removal of ops2 loses its reply, so the destroy
// fails. The configuration then keeps m with both (rolled back), then
// takes ops1 out of m, then drops m.
void DestroyThenKeptFlow(FormsFolder& f) {
  auto x = [](const FormsRow& row, int i) {
    const std::string uid = "ops" + std::to_string(i);
    return NamesHosts(row) ? uid + ".example.test" : uid;
  };
  AddParents(f);
  AddUsers(f, {"ops1", "ops2", "ops3"});
  AddHosts(f, {"ops1.example.test", "ops2.example.test", "ops3.example.test"});
  // m's members (none: no m), then n's; n depends on m while m is there.
  auto config = [&](const std::vector<int>& m, const std::vector<int>& n) {
    return RowsConfig(f, [&](const FormsRow& row) {
      std::vector<std::string> m_names, n_names;
      for (int i : m) m_names.push_back(x(row, i));
      for (int i : n) n_names.push_back(x(row, i));
      if (m.empty()) return row.Block("n", n_names, "", "n");
      return row.Block("m", m_names, kCreateBeforeDestroy, "m") +
             row.Block("n", n_names, DependsOn(row.Address("m")), "n");
    });
  };
  auto holding = [&](const std::vector<int>& values) {
    return [&, values](const FormsRow& row) {
      Holding out;
      for (int i : values) out.insert(row.Member(x(row, i)));
      return out;
    };
  };
  f.Configure(config({1, 2}, {3}));
  if (!MustApply(f, "the apply that adds ops1 and ops2 by m, ops3 by n")) return;
  f.Configure(config({}, {3, 1}));
  for (const auto& row : f.rows()) {
    f.sim().Fault(LostReply(row, x(row, 2), true));
  }
  f.sim().ClearLog();
  f.Terraform({"apply", "-auto-approve"});
  f.sim().Post("/_sim/fault/clear");
  f.sim().WaitUntilAnswered();
  for (const auto& row : f.rows()) {
    ExpectGiven(f, row, x(row, 2), false);
    ExpectSituation(f, row, holding({1, 3})(row), "after the apply that drops m, its removal of ops2 cut");
  }
  // Rolled back: m again with both, n as before.
  f.Configure(config({1, 2}, {3}));
  f.Settle(holding({1, 2, 3}));
  // ops1 taken out of m, then m dropped: ops1 goes each time.
  f.Configure(config({2}, {3}));
  f.Settle(holding({2, 3}));
  f.Configure(config({}, {3}));
  f.Settle(holding({3}));
}

// b holds keep2 and xmove, a host FreeIPA does not know (an external
// host); a holds real2. In one apply a takes xmove while b gives it up and
// adds a host group that does not exist, which FreeIPA refuses; a runs
// after b. Then the mistyped host group is taken out.
void RefusedGiverFlow(FormsFolder& f) {
  AddParents(f);
  AddHosts(f, {"real2.example.test", "keep2.example.test"});
  auto config = [&](bool moved, bool typo) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (!moved) {
        return row.Block("a", {"real2.example.test"}, "", "a") +
               row.Block("b", {"keep2.example.test", "xmove"}, "", "b");
      }
      return GateBlock(row) + row.Block("a", {"real2.example.test", "xmove"}, DependsOn(GateAddress(row)), "a") +
             row.Block("b", {"keep2.example.test"}, typo ? "  hostgroups = [\"tpyo-servers\"]\n" : "", "b");
    });
  };
  auto wanted = [](const FormsRow& row) {
    return Holding{row.Member("real2.example.test"), row.Member("keep2.example.test"), row.External("xmove")};
  };
  f.Configure(config(false, false));
  if (!MustApply(f, "the apply that adds xmove by b")) return;
  for (const auto& row : f.rows()) ExpectSituation(f, row, wanted(row), "after the apply that adds xmove by b");
  f.Configure(config(true, true));
  HeldApply(f, HoldGate);
  for (const auto& row : f.rows()) ExpectGiven(f, row, "xmove", true);
  f.Configure(config(true, false));
  f.Settle(wanted);
}

// brackenfold: b holds keep3b and move3, a holds keep3a; in one apply a
// takes move3 while b gives it up: on a sudo rule by an update (b keeps
// keep3b), on a user group by b's destroy. b's removal of move3 loses its
// reply after FreeIPA ran it, and a adds move3 after. quillmoss: two
// memberships under for_each, k1 of move3 and k2 of stay3, swap their
// users, so each is replaced (destroyed, then created); old k1's removal
// of move3 loses its reply, and new k2 adds move3 after (old k2's removal
// of stay3 waits for it, and new k2 waits for that).
void LostGiverFlow(FormsFolder& f) {
  AddParents(f);
  AddUsers(f, {"keep3a", "keep3b", "move3", "stay3"});
  auto bf = [&](const FormsRow& row, bool moved) {
    if (!moved) return row.Block("a", {"keep3a"}, "", "a") + row.Block("b", {"keep3b", "move3"}, "", "b");
    // A user group's update settles a lost removal by showing the group
    // after it; its destroy does not.
    const bool destroyed = row.kind == &kGroupUsers;
    return GateBlock(row) + row.Block("a", {"keep3a", "move3"}, DependsOn(GateAddress(row)), "a") +
           (destroyed ? "" : row.Block("b", {"keep3b"}, "", "b"));
  };
  auto qm = [&](const FormsRow& row, bool moved) {
    const std::string each = moved ? "{ k1 = \"stay3\", k2 = \"move3\" }" : "{ k1 = \"move3\", k2 = \"stay3\" }";
    return row.BlockWith("m", "  for_each = " + each + "\n  " + row.kind->single + " = each.value\n");
  };
  auto config = [&](bool moved) {
    return RowsConfig(f, [&](const FormsRow& row) { return IsBrackenfold(row) ? bf(row, moved) : qm(row, moved); });
  };
  auto wanted = [](const FormsRow& row) {
    if (!IsBrackenfold(row)) return Holding{row.Member("move3"), row.Member("stay3")};
    if (row.kind == &kGroupUsers) return Holding{row.Member("keep3a"), row.Member("move3")};
    return Holding{row.Member("keep3a"), row.Member("keep3b"), row.Member("move3")};
  };
  f.Configure(config(false));
  if (!MustApply(f, "the apply that adds the members")) return;
  f.Configure(config(true));
  for (const auto& row : f.rows()) {
    f.sim().Fault(R"({"kind": "reset", "parent": )" + Quoted(row.ParentName()) +
                  R"(, "removes": true, "names": "move3"})");
  }
  HeldApply(f, [](const FormsRow& row) {
    if (IsBrackenfold(row)) return HoldGate(row);
    return Hold{row.ParentName(), "stay3"};
  });
  for (const auto& row : f.rows()) ExpectGiven(f, row, "move3", true);
  f.Settle(wanted);
}

// `groups = ["devs"]` (quillmoss: `group = "devs"`) with no group devs
// stores the external user devs. An administrator creates the group devs;
// the apply that puts the group on is refused at its first removal, and
// the configuration stays.
void RefusedRemovalFlow(FormsFolder& f) {
  AddParents(f);
  f.Configure(RowsConfig(f, [](const FormsRow& row) {
    return row.BlockWith("m", IsBrackenfold(row) ? "  identifier = \"m\"\n  groups = [\"devs\"]\n"
                                                 : "  group = \"devs\"\n");
  }));
  if (!MustApply(f, "the apply that stores devs")) return;
  for (const auto& row : f.rows()) {
    ExpectSituation(f, row, {row.External("devs")}, "after the apply that stores devs");
  }
  f.Admin("group_add devs", AddGroup(f.sim(), "devs"));
  for (const auto& row : f.rows()) {
    f.sim().Fault(R"({"kind": "rpc_body", "parent": )" + Quoted(row.ParentName()) +
                  R"(, "removes": true, "body": "{\"result\": null, \"error\": {\"code\": 903, )"
                  R"(\"name\": \"InternalError\", \"message\": \"refused by the test\", \"data\": {}}}"})");
  }
  f.sim().ClearLog();
  f.Terraform({"apply", "-auto-approve"});
  f.sim().Post("/_sim/fault/clear");
  for (const auto& row : f.rows()) {
    ExpectGiven(f, row, "devs", false);
    ExpectSituation(f, row, {row.External("devs")}, "after the refused apply");
  }
  f.Settle([](const FormsRow&) { return Holding{"memberuser_group:devs"}; });
}

// A run-as name stored as an external value (no user, or group, of it
// yet); an administrator puts another external value on the rule, then
// creates the object and puts the member on. While the member stays, no
// request takes the stale external value off; then the administrator
// takes the member off; then the configuration drops the name.
void StaleRunAsFlow(FormsFolder& f) {
  auto name = [](const FormsRow& row) { return std::string(row.kind == &kSudoRunAsGroups ? "batch" : "svc"); };
  auto other = [](const FormsRow& row) { return std::string(row.kind == &kSudoRunAsGroups ? "other8" : "other9"); };
  AddParents(f);
  f.Configure(RowsConfig(f, [&](const FormsRow& row) { return row.Block("m", {name(row)}); }));
  if (!MustApply(f, "the apply that stores the run-as name")) return;
  for (const auto& row : f.rows()) {
    f.Admin("adding " + other(row) + " by hand", HandAdd(f.sim(), row, other(row)));
    const bool group = row.kind == &kSudoRunAsGroups;
    f.Admin((group ? "group_add " : "user_add ") + name(row),
            group ? AddGroup(f.sim(), name(row)) : AddUser(f.sim(), name(row)));
    f.Admin("adding " + name(row) + " by hand", HandAdd(f.sim(), row, name(row)));
    ExpectSituation(f, row, {row.Member(name(row)), row.External(name(row)), row.External(other(row))},
                    "after the administrator's changes");
  }
  // The first plan that finds the stale value warns of it.
  const testkit::HostRun plan = f.Terraform({"plan"});
  for (const auto& row : f.rows()) {
    const std::string said = DiagnosticsOf(plan, row.Address(""));
    const bool warns = said.find("Warning:") != std::string::npos && said.find(name(row)) != std::string::npos;
    if (plan.code != 0) {
      f.Problem(row, "the plan, while " + row.ParentName() + " holds the external " + name(row) +
                         " beside its member, fails: " + Excerpt(plan));
    } else if (!warns) {
      f.Problem(row, "the plan, while " + row.ParentName() + " holds the external " + name(row) +
                         " beside its member, shows no warning naming it" + (said.empty() ? "" : ": " + said));
    }
  }
  auto wanted = [&](const FormsRow& row) { return Holding{row.Member(name(row)), row.External(other(row))}; };
  f.Settle(wanted, [&](const FormsRow& row) { return Holding{row.External(name(row))}; }, true);
  for (const auto& row : f.rows()) {
    f.Admin("taking the member " + name(row) + " off by hand", HandRemove(f.sim(), row, name(row)));
  }
  f.Settle(wanted, nullptr, true);
  f.Configure("");
  f.Settle([&](const FormsRow& row) { return Holding{row.External(other(row))}; }, nullptr, true);
}

// A name stored as an external value beside another name stored so (no
// object of either yet); the directory gains the first (a sudo user: with
// its private group), and an administrator puts its member on the rule (and
// the group's): no remove reaches its stale external value. Then the
// configuration takes the other name out, which leaves the stale value the
// last of its attribute. Each apply goes through, and the stale value goes
// with the other: FreeIPA takes such an attribute by delattr only empty.
// quillmoss: each name in a membership of its own, the other one dropped.
void StaleOtherOutFlow(FormsFolder& f) {
  auto name = [](const FormsRow& row) {
    return std::string(row.kind == &kSudoRunAsGroups ? "batch" : row.kind == &kSudoUsers ? "devs" : "svc");
  };
  auto other = [](const FormsRow& row) { return std::string(row.kind == &kSudoRunAsGroups ? "gone8" : "gone9"); };
  AddParents(f);
  auto config = [&](bool with_other) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (!IsBrackenfold(row)) return row.Block("m", {name(row)}) + (with_other ? row.Block("o", {other(row)}) : "");
      return row.Block("m", with_other ? std::vector<std::string>{name(row), other(row)}
                                       : std::vector<std::string>{name(row)});
    });
  };
  f.Configure(config(true));
  if (!MustApply(f, "the apply that stores both names")) return;
  for (const auto& row : f.rows()) {
    const bool group = row.kind == &kSudoRunAsGroups;
    f.Admin((group ? "group_add " : "user_add ") + name(row),
            group ? AddGroup(f.sim(), name(row)) : AddUser(f.sim(), name(row)));
    f.Admin("adding " + name(row) + " by hand", HandAdd(f.sim(), row, name(row)));
    Holding held{row.Member(name(row)), row.External(name(row)), row.External(other(row))};
    if (row.kind == &kSudoUsers) {
      f.Admin("adding the group " + name(row) + " by hand", AddSudoUserGroup(f.sim(), row, name(row)));
      held.insert("memberuser_group:" + name(row));
    }
    ExpectSituation(f, row, held, "after the administrator's changes");
  }
  f.Configure(config(false));
  f.Settle(
      [&](const FormsRow& row) {
        Holding out{row.Member(name(row))};
        if (row.kind == &kSudoUsers) out.insert("memberuser_group:" + name(row));
        return out;
      },
      nullptr, true);
}

// A name stored as an external value (no object of it yet); an
// administrator then creates the object. The configuration replaces the
// membership, created before destroyed: the new one puts the member on,
// and the old one's destroy takes its stale external value off, with
// Ctrl-C once FreeIPA ran that removal. The destroy tried again leaves the
// new one's member. quillmoss: the member's kind changes from group to
// user, and the new membership takes up the external user of that name an
// administrator put on the rule; the old one's removal of the group is
// the one cut.
void ReplacedCutFlow(FormsFolder& f) {
  const bool hosts = std::any_of(f.rows().begin(), f.rows().end(), [](const FormsRow& r) { return NamesHosts(r); });
  AddParents(f);
  auto config = [&](bool replaced) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (!IsBrackenfold(row)) {
        return row.BlockWith("m", std::string(replaced ? "  user" : "  group") + " = \"cut1\"\n" + kCreateBeforeDestroy);
      }
      return row.Block("m", {NamesHosts(row) ? "Cut1" : "cut1"}, kCreateBeforeDestroy, replaced ? "b" : "a");
    });
  };
  for (const auto& row : f.rows()) {
    if (!IsBrackenfold(row)) f.Admin("adding cut1 by hand", HandAdd(f.sim(), row, "cut1"));
  }
  if (std::any_of(f.rows().begin(), f.rows().end(), [](const FormsRow& r) { return !IsBrackenfold(r); })) {
    f.Admin("group_add cut1", AddGroup(f.sim(), "cut1"));
  }
  f.Configure(config(false));
  if (!MustApply(f, "the apply that stores cut1")) return;
  for (const auto& row : f.rows()) {
    const Holding stored = IsBrackenfold(row) ? Holding{row.External("cut1")}
                                              : Holding{row.External("cut1"), "memberuser_group:cut1"};
    ExpectSituation(f, row, stored, "after the apply that stores cut1");
  }
  if (hosts) AddHosts(f, {"cut1.example.test"});
  if (std::any_of(f.rows().begin(), f.rows().end(), [](const FormsRow& r) { return IsBrackenfold(r) && !NamesHosts(r); })) {
    AddUsers(f, {"cut1"});
  }
  auto wanted = [](const FormsRow& row) {
    if (!IsBrackenfold(row)) return Holding{row.External("cut1")};
    return Holding{row.Member(NamesHosts(row) ? "cut1.example.test" : "cut1")};
  };
  f.Configure(config(true));
  for (const auto& row : f.rows()) {
    f.sim().Fault(R"({"kind": "hold", "parent": )" + Quoted(row.ParentName()) + R"(, "removes": true})");
  }
  f.sim().ClearLog();
  CutWhenHeld(f, {"apply", "-auto-approve"}, [](const FormsRow& row, const HeldRequest& h) {
    return h.kind == "hold" && h.parent == Lowered(row.ParentName());
  });
  for (const auto& row : f.rows()) ExpectSituation(f, row, wanted(row), "after the replacement cut by Ctrl-C");
  f.Settle(wanted);
}

// The parent holds rb1 in two forms: an external value an administrator
// put on before the object existed, and the member. m holds rb1; the
// configuration hands it to n and drops m, whose first removal of a form
// of rb1 loses its reply after FreeIPA ran it, so m's destroy fails (a
// sudo rule's user: the member goes first, n adds it after, and the
// external value stays for m to take off). Then the
// configuration keeps m after all and drops n: n's removal of the member
// runs after m's update has shown the parent (holding the member), and
// before m claims it. The member stays.
void RolledBackKeeperFlow(FormsFolder& f) {
  const bool hosts = std::any_of(f.rows().begin(), f.rows().end(), [](const FormsRow& r) { return NamesHosts(r); });
  auto x = [](const FormsRow& row) { return std::string(NamesHosts(row) ? "rb1.example.test" : "rb1"); };
  AddParents(f);
  for (const auto& row : f.rows()) f.Admin("adding rb1 by hand", HandAdd(f.sim(), row, x(row)));
  if (hosts) AddHosts(f, {"rb1.example.test"});
  if (std::any_of(f.rows().begin(), f.rows().end(), [](const FormsRow& r) { return !NamesHosts(r); })) {
    AddUsers(f, {"rb1"});
  }
  for (const auto& row : f.rows()) {
    f.Admin("adding rb1 by hand", HandAdd(f.sim(), row, x(row)));
    ExpectSituation(f, row, {row.Member(x(row)), row.External(x(row))}, "after the administrator's adds");
  }
  auto gate2 = [](const FormsRow& row) { return "gate2-" + row.ParentName(); };
  enum class Step { kKept, kHandedOver, kRolledBack };
  auto config = [&](Step step) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (step == Step::kKept) return row.Block("m", {x(row)}, "", "m");
      const std::string gate = GateBlock(row);
      if (step == Step::kHandedOver) return gate + row.Block("n", {x(row)}, DependsOn(GateAddress(row)), "n");
      return gate + "resource \"freeipa_sudo_rule\" " + Quoted(row.Local("gate2")) + " {\n  name = " +
             Quoted(gate2(row)) + "\n}\n" +
             row.Block("m", {x(row)}, DependsOn("freeipa_sudo_rule." + row.Local("gate2")), "m");
    });
  };
  f.Configure(config(Step::kKept));
  if (!MustApply(f, "the apply that puts rb1 in m")) return;
  f.Configure(config(Step::kHandedOver));
  for (const auto& row : f.rows()) {
    f.sim().Fault(LostReply(row, x(row), true));
  }
  HeldApply(f, HoldGate);
  for (const auto& row : f.rows()) {
    ExpectGiven(f, row, x(row), false);
    const Holding held = ParentHolds(f.sim(), row.kind->parent, row.ParentName());
    if (!held.contains(row.Member(x(row)))) {
      f.Problem(row, "the flow's situation did not come after the apply that hands rb1 to n: " + row.ParentName() +
                         " holds " + Describe(held) + ", without the member");
    }
  }
  f.Configure(config(Step::kRolledBack));
  const testkit::HostRun back = StagedApply(f, {[&](const FormsRow& row) { return Hold{gate2(row)}; },
                                                [&](const FormsRow& row) { return Hold{row.ParentName(), x(row)}; }});
  for (const auto& row : f.rows()) {
    ExpectGiven(f, row, x(row), false);
    if (back.code == 0) f.ExpectHolds(row, {row.Member(x(row))}, "after the apply that keeps m and drops n");
  }
  if (back.code != 0) f.Failed(back, "the apply that keeps m and drops n", false);
  f.Settle([&](const FormsRow& row) { return Holding{row.Member(x(row))}; },
           [&](const FormsRow& row) { return Holding{row.External(x(row))}; });
}

// m holds x (a member, or a sudo rule's option); the configuration hands
// x to n and drops m. m's destroy runs first and takes x off, its reply
// lost once FreeIPA ran it, so it fails with nothing of x left to it; n
// waits for a gate and adds x after. Then, without a refresh, the
// variant's configuration: "again" tries m's destroy again, "back" rolls
// back to m alone (n's destroy takes x off, m must put it back). The
// parent holds x after either; in the end a destroy takes it off.
void ReleasedNoRefreshFlow(FormsFolder& f) {
  // m names a host by its short name, n by the full name it is held by.
  auto x = [](const FormsRow& row) { return std::string(row.kind == &kSudoOptions ? "noexec" : "rl1"); };
  auto held = [&](const FormsRow& row) { return NamesHosts(row) ? x(row) + ".example.test" : x(row); };
  AddParents(f);
  AddUsers(f, {"rl1"});
  AddHosts(f, {"rl1.example.test"});
  auto config = [&](bool handed, bool back_only) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (!handed || (back_only && row.variant == "back")) return row.Block("m", {x(row)}, "", "m");
      return GateBlock(row) + row.Block("n", {held(row)}, DependsOn(GateAddress(row)), "n");
    });
  };
  auto holding = [&](const FormsRow& row) { return Holding{row.Member(held(row))}; };
  f.Configure(config(false, false));
  if (!MustApply(f, "the apply that puts x in m")) return;
  f.Configure(config(true, false));
  for (const auto& row : f.rows()) {
    f.sim().Fault(LostReply(row, held(row), true));
  }
  HeldApply(f, HoldGate);
  for (const auto& row : f.rows()) {
    ExpectGiven(f, row, held(row), true);
    ExpectSituation(f, row, holding(row), "after the apply that hands x to n, m's removal cut");
  }
  f.Configure(config(true, true));
  const testkit::HostRun again = f.Terraform({"apply", "-auto-approve", "-refresh=false"});
  if (again.code != 0) f.Failed(again, "the apply without a refresh after m's failed destroy", true);
  for (const auto& row : f.rows()) {
    f.ExpectHolds(row, holding(row), row.variant == "back" ? "after the roll-back to m without a refresh"
                                                           : "after m's destroy tried again without a refresh");
  }
  f.Settle(holding);
  f.Configure("");
  f.Settle([](const FormsRow&) { return Holding{}; });
}

// What a row's kind configures for a value called `base`: a host's full
// name, a sudo command's path, an automember expression, an address of a
// DNS record; else a user's name or a sudo option as given.
std::string Named(const FormsRow& row, const std::string& base) {
  if (NamesHosts(row)) return base + ".example.test";
  if (NamesCommands(row)) return "/usr/bin/" + base;
  if (row.kind->shape == Shape::kAutomember) return "^m" + base;
  if (row.kind->shape == Shape::kDnsRecord) return "10.0.0." + base;
  return base;
}

std::vector<std::string> NamedAll(const FormsRow& row, const std::vector<std::string>& bases) {
  std::vector<std::string> out;
  for (const auto& b : bases) out.push_back(Named(row, b));
  return out;
}

Holding Held(const FormsRow& row, const std::vector<std::string>& bases) {
  Holding out;
  for (const auto& b : bases) out.insert(row.Member(Named(row, b)));
  return out;
}

// A value handed from a to b, resources of a row's parent, in one apply
// that fails; Terraform's order is forced by the row's gate (b, or a, waits
// for its create, held until everything else settled) or by a depends_on
// of a on b, or a waits for the gate's destroy (held so) where a is
// destroyed. `blocks(row, step)` is the configuration before the trade
// (0), at it (1) and after it (2); the values are named by `Named`.
struct Trade {
  std::string variant;
  std::vector<const MemberKind*> bf_kinds, qm_kinds;
  std::function<std::string(const FormsRow&, int)> blocks;
  std::function<std::vector<std::string>(const FormsRow&)> faults;  // armed for the trade
  // Held after the trade: found held by a taker that claimed it, or put
  // back once a lost removal is settled.
  std::vector<std::string> traded;
  std::function<std::vector<std::string>(const FormsRow&)> wanted;  // what step 2 stands for
};

// The typo a taker's list adds beside the value it takes: a host group, or
// a user, that does not exist.
std::string TakerTypo(const FormsRow& row) {
  return row.kind == &kSudoHosts ? "  hostgroups = [\"tpyo-servers\"]\n" : "";
}

const std::vector<Trade>& Trades() {
  auto gated = [](const FormsRow& row) { return DependsOn(GateAddress(row)); };
  auto a_and_b = [](const FormsRow& row, const std::vector<std::string>& a, const std::string& a_extra,
                    const std::vector<std::string>& b, const std::string& b_extra) {
    return row.Block("a", NamedAll(row, a), a_extra, "a") + row.Block("b", NamedAll(row, b), b_extra, "b");
  };
  static const std::vector<Trade> trades = {
      // Fault 1: b finds move1 held, claims it and sends nothing for it,
      // then fails (a mistyped name of its list refused; the reply to its
      // removal or its other add lost); a runs after b.
      {"refused_taker",
       {&kSudoHosts, &kGroupUsers, &kHbacUsers},
       {},
       [=](const FormsRow& row, int step) {
         if (step == 0) return a_and_b(row, {"keepa", "move1"}, "", {"keepb"}, "");
         const bool typo = step == 1;
         std::vector<std::string> b = NamedAll(row, step == 1 ? std::vector<std::string>{"keepb", "move1"}
                                                               : std::vector<std::string>{"keepb"});
         if (typo && row.kind != &kSudoHosts) b.push_back("nosuch1");
         return GateBlock(row) + row.Block("a", NamedAll(row, {"keepa"}), gated(row), "a") +
                row.Block("b", b, typo ? TakerTypo(row) : "", "b");
       },
       nullptr,
       {"move1"},
       [](const FormsRow&) { return std::vector<std::string>{"keepa", "keepb"}; }},
      {"lost_taker_removal",
       {&kSudoUsers, &kGroupUsers},
       {},
       [=](const FormsRow& row, int step) {
         if (step == 0) return a_and_b(row, {"keepa", "move1"}, "", {"keepb", "oldb"}, "");
         return GateBlock(row) +
                a_and_b(row, {"keepa"}, gated(row), step == 1 ? std::vector<std::string>{"keepb", "move1"}
                                                              : std::vector<std::string>{"keepb"}, "");
       },
       [](const FormsRow& row) { return std::vector<std::string>{LostReply(row, Named(row, "oldb"), true)}; },
       // b stops before its add: it may withdraw its claim, and a take
       // move1 off.
       {},
       [](const FormsRow&) { return std::vector<std::string>{"keepa", "keepb"}; }},
      {"lost_taker_add",
       {&kSudoUsers, &kGroupUsers},
       {},
       [=](const FormsRow& row, int step) {
         if (step == 0) return a_and_b(row, {"keepa", "move1"}, "", {"keepb"}, "");
         return GateBlock(row) + a_and_b(row, {"keepa"}, gated(row),
                                         step == 1 ? std::vector<std::string>{"keepb", "move1", "newb"}
                                                   : std::vector<std::string>{"keepb", "newb"},
                                         "");
       },
       [](const FormsRow& row) { return std::vector<std::string>{LostReply(row, Named(row, "newb"), false)}; },
       {"move1"},
       [](const FormsRow&) { return std::vector<std::string>{"keepa", "keepb", "newb"}; }},
      // Fault 1, value resources: b is created with move1 (the "1" value)
      // and another value, whose add loses its reply; a is destroyed after
      // the gate, which depended on it. Then b is dropped.
      {"lost_taker_values",
       {&kAutomemberConditions, &kDnsRecords},
       {&kAutomemberConditions, &kDnsRecords},
       [](const FormsRow& row, int step) {
         if (step == 0) return row.Block("a", {Named(row, "1")}, "", "a") + GateBlock(row, DependsOn(row.Address("a")));
         if (step == 1) return row.Block("b", {Named(row, "1"), Named(row, "2")}, "", "b");
         return std::string();
       },
       [](const FormsRow& row) { return std::vector<std::string>{LostReply(row, Named(row, "2"), false)}; },
       {"1", "2"},
       [](const FormsRow&) { return std::vector<std::string>{}; }},
      // Fault 2: a denied command moves from a to b; a waits for b and
      // adds a mistyped command, which FreeIPA refuses before a's removal.
      // Then the typo is fixed.
      {"stopped_giver",
       {&kSudoDenyCmds},
       {},
       [=](const FormsRow& row, int step) {
         if (step == 0) return a_and_b(row, {"keepa", "move1"}, "", {"keepb"}, "");
         return GateBlock(row) +
                a_and_b(row, step == 1 ? std::vector<std::string>{"keepa", "tpyo"} : std::vector<std::string>{"keepa"},
                        DependsOn(row.Address("b")), {"keepb", "move1"}, "");
       },
       nullptr,
       {"move1"},
       [](const FormsRow&) { return std::vector<std::string>{"keepa", "keepb", "move1"}; }},
      // Fault 3: a single-form membership of move1 is dropped and b's list
      // takes it; a's removal loses its reply after FreeIPA ran it, and b
      // adds it after.
      {"single_lost",
       {&kSudoUsers, &kSudoHosts, &kSudoDenyCmds, &kGroupUsers},
       {},
       [=](const FormsRow& row, int step) {
         if (step == 0) {
           return row.BlockWith("a", "  " + row.kind->single + " = " + Quoted(Named(row, "move1")) + "\n") +
                  row.Block("b", NamedAll(row, {"keepb"}), "", "b");
         }
         return GateBlock(row) + row.Block("b", NamedAll(row, {"keepb", "move1"}), gated(row), "b");
       },
       [](const FormsRow& row) { return std::vector<std::string>{LostReply(row, Named(row, "move1"), true)}; },
       {"move1"},
       [](const FormsRow&) { return std::vector<std::string>{"keepb", "move1"}; }},
      // Fault 6: a gives move1 up (brackenfold by an update, quillmoss by
      // its destroy) and its removal is lost before FreeIPA ran it; b takes
      // move1 after a's show.
      {"lost_unrun",
       {&kSudoUsers, &kGroupUsers},
       {&kSudoUsers},
       [=](const FormsRow& row, int step) {
         if (!IsBrackenfold(row)) {
           if (step == 0) return row.Block("a", {"move1"});
           return GateBlock(row) + row.Block("b", {"move1"}, gated(row));
         }
         if (step == 0) return a_and_b(row, {"keepa", "move1"}, "", {"keepb"}, "");
         return GateBlock(row) + a_and_b(row, {"keepa"}, "", {"keepb", "move1"}, gated(row));
       },
       [](const FormsRow& row) { return LostBeforeRun(row, Named(row, "move1")); },
       {"move1"},
       [](const FormsRow& row) {
         return IsBrackenfold(row) ? std::vector<std::string>{"keepa", "keepb", "move1"}
                                   : std::vector<std::string>{"move1"};
       }},
  };
  return trades;
}

std::vector<std::pair<const MemberKind*, std::string>> TradeRows(const Program* p) {
  std::vector<std::pair<const MemberKind*, std::string>> out;
  for (const auto& t : Trades()) {
    for (const auto* kind : p == &Brackenfold() ? t.bf_kinds : t.qm_kinds) out.emplace_back(kind, t.variant);
  }
  return out;
}

const Trade& TradeOf(const FormsRow& row) {
  const auto& trades = Trades();
  return *std::find_if(trades.begin(), trades.end(), [&](const Trade& t) { return t.variant == row.variant; });
}

// Every row's trade (Trades()), side by side: the apply of the trade must
// fail and leave the traded values on the parent; then every apply that
// reports success leaves the parent holding what the configuration stands
// for, the plan ends empty, and the final destroy leaves nothing.
void TradeFlow(FormsFolder& f) {
  AddParents(f);
  const std::vector<std::string> bases = {"keepa", "keepb", "move1", "oldb", "newb"};
  auto any = [&](const std::function<bool(const FormsRow&)>& pred) {
    return std::any_of(f.rows().begin(), f.rows().end(), pred);
  };
  AddUsers(f, bases);
  if (any(NamesHosts)) AddHosts(f, NamedAll(*std::find_if(f.rows().begin(), f.rows().end(), NamesHosts), bases));
  if (any(NamesCommands)) {
    AddSudoCmds(f, NamedAll(*std::find_if(f.rows().begin(), f.rows().end(), NamesCommands), bases));
  }
  auto config = [&](int step) {
    return RowsConfig(f, [&](const FormsRow& row) { return TradeOf(row).blocks(row, step); });
  };
  f.Configure(config(0));
  if (!MustApply(f, "the apply before the trade")) return;
  f.Configure(config(1));
  for (const auto& row : f.rows()) {
    if (!TradeOf(row).faults) continue;
    for (const auto& fault : TradeOf(row).faults(row)) f.sim().Fault(fault);
  }
  // Every row holds a request of its gate: room for all, and the rest.
  const testkit::HostRun trade = HeldApply(f, HoldGate, {"apply", "-auto-approve", "-parallelism=64"});
  for (const auto& row : f.rows()) {
    if (trade.code == 0) f.Problem(row, "the flow's situation did not come: the apply of the trade reported success");
    const Holding held = ParentHolds(f.sim(), row.kind->parent, row.ParentName());
    const Holding lacks = Missing(held, Held(row, TradeOf(row).traded));
    if (!lacks.empty()) {
      f.Problem(row, "after the apply of the trade, " + row.ParentName() + " holds " + Describe(held) + ", without " +
                         Describe(lacks) + ": a value handed over left the parent although the configuration keeps it");
    }
  }
  f.Configure(config(2));
  f.Settle([](const FormsRow& row) { return Held(row, TradeOf(row).wanted(row)); });
  f.FinalDestroy();
}

// A claim withdrawn after a giver relied on it: b is created with w1 (a
// sudo option: !authenticate) while a, which holds it, is destroyed; a
// waits for the gate, which depended on it and whose destroy is held until
// b has claimed w1 and its first show is held. a then runs; then b's show
// goes on, and it and its one re-send lose their replies, so b's create
// fails. Then the configuration drops b.
void WithdrawnClaimFlow(FormsFolder& f) {
  auto value = [](const FormsRow& row) { return std::string(row.kind == &kSudoOptions ? "!authenticate" : "w1"); };
  AddParents(f);
  AddUsers(f, {"w1"});
  f.Configure(RowsConfig(f, [&](const FormsRow& row) {
    return row.Block("a", {value(row)}, "", "a") + GateBlock(row, DependsOn(row.Address("a")));
  }));
  if (!MustApply(f, "the apply that puts w1 on by a")) return;
  f.Configure(RowsConfig(f, [&](const FormsRow& row) { return row.Block("b", {value(row)}, "", "b"); }));
  // Planned apart, so that the refresh's shows meet no fault.
  const testkit::HostRun plan = f.Terraform({"plan", "-out=trade.tfplan"});
  if (plan.code != 0) {
    f.Failed(plan, "the plan of the trade", true);
    return;
  }
  auto taker_show = [](const FormsRow& row) {
    return Hold{.parent = row.FaultParent(), .reads = true, .with = {LostShow(row)}, .then = {LostShow(row)}};
  };
  const testkit::HostRun trade = StagedApply(f, {HoldGate, taker_show}, false, {"apply", "trade.tfplan"});
  for (const auto& row : f.rows()) {
    if (trade.code == 0) f.Problem(row, "the flow's situation did not come: the apply of the trade reported success");
  }
  f.Configure("");
  f.Settle([](const FormsRow&) { return Holding{}; });
  f.FinalDestroy();
}

// b takes tr1 from a, which waits for b (depends_on) and adds look1. The
// sudo rule holds tr1 as a member and as an administrator's external user
// put there before the user existed. Ctrl-C while a looks look1 up, before
// it sent anything; the next apply must leave tr1 in both forms.
void GiverCutInLookupFlow(FormsFolder& f) {
  AddParents(f);
  for (const auto& row : f.rows()) f.Admin("adding tr1 by hand", HandAdd(f.sim(), row, "tr1"));
  AddUsers(f, {"keepa", "keepb", "tr1", "look1"});
  for (const auto& row : f.rows()) f.Admin("adding tr1 by hand", HandAdd(f.sim(), row, "tr1"));
  auto config = [&](bool traded) {
    return RowsConfig(f, [&](const FormsRow& row) {
      if (!traded) return row.Block("a", {"keepa", "tr1"}, "", "a") + row.Block("b", {"keepb"}, "", "b");
      return row.Block("b", {"keepb", "tr1"}, "", "b") +
             row.Block("a", {"keepa", "look1"}, DependsOn(row.Address("b")), "a");
    });
  };
  auto both_forms = [](const FormsRow& row) { return Holding{row.Member("tr1"), row.External("tr1")}; };
  f.Configure(config(false));
  if (!MustApply(f, "the apply that puts tr1 in a")) return;
  f.Configure(config(true));
  f.sim().Fault(R"({"kind": "hold", "reads": true, "parent": "look1"})");
  f.sim().ClearLog();
  CutWhenHeld(f, {"apply", "-auto-approve"}, [](const FormsRow&, const HeldRequest& h) { return h.parent == "look1"; });
  for (const auto& row : f.rows()) {
    const Holding held = ParentHolds(f.sim(), row.kind->parent, row.ParentName());
    if (!Missing(held, both_forms(row)).empty() || held.contains(row.Member("look1"))) {
      f.Problem(row, "the flow's situation did not come after the apply cut in a's lookup: " + row.ParentName() +
                         " holds " + Describe(held));
    }
  }
  f.Settle([&](const FormsRow& row) {
    Holding want = both_forms(row);
    for (const auto& n : {"keepa", "keepb", "look1"}) want.insert(row.Member(n));
    return want;
  });
  f.FinalDestroy([&](const FormsRow& row) { return Holding{row.External("tr1")}; });
}

std::vector<FolderSpec> Specs() {
  const Program* bf = &Brackenfold();
  const Program* qm = &Quillmoss();
  std::vector<FolderSpec> specs = {
      {"destroy_then_kept", bf, {&kSudoUsers, &kHbacUsers, &kGroupUsers, &kHostgroupHosts}, {""},
       DestroyThenKeptFlow},
      {"refused_giver", bf, {&kSudoHosts}, {""}, RefusedGiverFlow},
      {"lost_giver", bf, {&kSudoUsers, &kGroupUsers}, {""}, LostGiverFlow},
      {"lost_giver", qm, {&kSudoUsers}, {""}, LostGiverFlow},
  };
  specs.push_back({"replaced_cut", bf, {&kSudoHosts, &kSudoUsers}, {""}, ReplacedCutFlow});
  specs.push_back({"replaced_cut", qm, {&kSudoUsers}, {""}, ReplacedCutFlow});
  for (const Program* p : {bf, qm}) {
    specs.push_back({"rolled_back_keeper", p, {&kSudoUsers, &kSudoHosts}, {""}, RolledBackKeeperFlow});
  }
  for (const Program* p : {bf, qm}) {
    specs.push_back({"refused_removal", p, {&kSudoUsers}, {""}, RefusedRemovalFlow});
    specs.push_back({"stale_runas", p, {&kSudoRunAsUsers, &kSudoRunAsGroups}, {""}, StaleRunAsFlow});
    specs.push_back(
        {"stale_other_out", p, {&kSudoRunAsUsers, &kSudoRunAsGroups, &kSudoUsers}, {""}, StaleOtherOutFlow});
  }
  specs.push_back({"released_no_refresh", qm, {&kSudoUsers, &kSudoHosts, &kGroupUsers, &kSudoOptions}, {"again", "back"},
                   ReleasedNoRefreshFlow});
  specs.push_back({"released_no_refresh", bf, {&kSudoOptions}, {"again", "back"}, ReleasedNoRefreshFlow});
  for (const Program* p : {bf, qm}) {
    specs.push_back({"trade", p, {}, {}, TradeFlow, TradeRows(p)});
    specs.push_back({"withdrawn_claim", p, {&kSudoUsers, &kSudoOptions}, {""}, WithdrawnClaimFlow});
  }
  specs.push_back({"giver_cut_in_lookup", bf, {&kSudoUsers}, {""}, GiverCutInLookupFlow});
  return specs;
}

class CliMemberOutcomes : public MemberFlowsSuite<Specs> {};

TEST_P(CliMemberOutcomes, FollowWhatTheParentHolds) { ExpectNoProblems(); }

INSTANTIATE_TEST_SUITE_P(BothPrograms, CliMemberOutcomes, CliMemberOutcomes::Rows(), CliMemberOutcomes::RowName);

}  // namespace
}  // namespace cli
